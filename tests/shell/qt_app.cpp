/*
 * Shared setup for the shell tests. One global QApplication is made before the first test and
 * destroyed after the last. Each test gets scripted dialogs and a fresh temporary application
 * folder. It also provides helpers that type text into a widget and wait on the event loop.
 */
#include "qt_app.h"

#include <QKeyEvent>

#include "shell/application.h"

namespace kiwaro::testing {
namespace {
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv, so both are static and outlive it.
        static int argc = 1;
        static char name[] = "shell_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        shell::PrepareApplication(*app_);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};
// The environment is registered during static initialisation. gtest owns it and calls SetUp before
// the first test.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

void ShellTest::SetUp() {
    // The raw pointer serves dialogs(), while ownership moves into InstallDialogs. The dialogs it
    // replaces are kept in previous_ and put back in TearDown.
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs_ = scripted.get();
    previous_ = InstallDialogs(std::move(scripted));
    app_ = std::make_unique<TempAppFolder>();
}

void ShellTest::TearDown() {
    InstallDialogs(std::move(previous_));
    app_.reset();
}

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // Key_unknown carries only the text, so the widget gets characters without key codes.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QTest::qWait(10);
    return done();
}

}  // namespace kiwaro::testing
