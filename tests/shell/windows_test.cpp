/*
 * Tests the shell's window registry: windows are registered by name with a factory, shown with
 * ShowWindow and dropped with UnloadWindow, with a callback when the last one goes. TestWindow
 * writes each load and unload step into a shared journal, so the tests can check the order of
 * steps and see that a failing step cuts the load short. Each test starts with an empty journal
 * and both names registered. TearDown unloads what is left and flushes deferred deletes before the
 * base class tears down.
 */
#include <QPointer>

#include "platform/failure/failure.h"
#include "qt_app.h"
#include "shell/frame.h"
#include "shell/toolkit/controls.h"
#include "shell/window.h"
#include "shell/windows.h"

namespace kiwaro::shell {
namespace {

using testing::ShellTest;

// What the windows did, in order.
std::vector<QString>& Journal() {
    // A function-local static, so the window objects and the fixture share one journal. SetUp
    // clears it, so entries never carry over between tests.
    static std::vector<QString> journal;
    return journal;
}

// A window like the others: a load sequence under one trap, an unload step, a return button.
class TestWindow : public Window {
public:
    TestWindow(const QString& caption, bool failSkin) : Window(caption, QImage()), failSkin_(failSkin) {
        // Shows the menu before unloading this window, so some window stays loaded throughout and
        // the last-window callback does not fire. The third test checks that ended stays 0.
        returnButton.onClick = [this] {
            ShowWindow(QStringLiteral("Menu"));
            UnloadWindow(Name());
        };
    }
    void Load() override {
        // The whole load runs inside one Trap. When the skin step throws, the own-steps entry is
        // never written, yet the second test expects the window to open and the error to appear in
        // a dialog.
        Trap([this] {
            Journal().push_back(Name() + QStringLiteral(" centre"));
            CentrePanel(*this);
            if (failSkin_) throw Failure(QStringLiteral("皮肤文件已损坏"));
            Journal().push_back(Name() + QStringLiteral(" own steps"));
        });
    }
    void Unload() override { Journal().push_back(Name() + QStringLiteral(" unload")); }
    Button returnButton{&Pic(), QStringLiteral("返回主界面")};

private:
    // True only for the window registered as Broken.
    bool failSkin_;
};

class WindowsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Journal().clear();
        RegisterWindow(QStringLiteral("Menu"), [] { return std::make_unique<TestWindow>(QStringLiteral("菜单"), false); });
        RegisterWindow(QStringLiteral("Broken"), [] { return std::make_unique<TestWindow>(QStringLiteral("坏"), true); });
        // Counts how often the last loaded window goes; the tests read it to tell whether the
        // program would end.
        SetOnLastWindowUnloaded([this] { ++ended; });
    }
    void TearDown() override {
        // Unloads both names so no window outlives the test.
        for (const char* name : {"Menu", "Broken"}) UnloadWindow(QString::fromLatin1(name));
        // Unloaded windows are freed by deferred delete, so the posted DeferredDelete events are
        // sent here to destroy them before ShellTest::TearDown runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShellTest::TearDown();
    }
    int ended = 0;
};

TEST_F(WindowsTest, ShowingLoadsBeforeReturningAndUnloadDropsTheWindow) {
    Window& menu = ShowWindow(QStringLiteral("Menu"));
    EXPECT_EQ(Journal(), (std::vector<QString>{"Menu centre", "Menu own steps"}));
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(menu.isFullScreen());
    EXPECT_EQ(&ShowWindow(QStringLiteral("Menu")), &menu) << "a loaded window is only shown again";
    EXPECT_EQ(Journal().size(), 2u);
    // The QPointer goes null once the window object is destroyed, so the test can watch the
    // deletion without holding a dangling reference.
    QPointer<Window> first = &menu;
    UnloadWindow(QStringLiteral("Menu"));
    EXPECT_EQ(Journal().back(), QStringLiteral("Menu unload"));
    EXPECT_EQ(LoadedWindow(QStringLiteral("Menu")), nullptr);
    EXPECT_EQ(ended, 1) << "no window is loaded: the program ends";
    // Unloading only schedules the deletion; the window is destroyed when the posted
    // DeferredDelete events are sent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the object is dropped";
    ShowWindow(QStringLiteral("Menu"));
    EXPECT_EQ(Journal().back(), QStringLiteral("Menu own steps")) << "the next showing builds it afresh";
}

TEST_F(WindowsTest, AFailingLoadStepShowsTheErrorAndTheWindowOpensAllTheSame) {
    Window& broken = ShowWindow(QStringLiteral("Broken"));
    // The thrown failure stops the trapped sequence after the centre step, so the own-steps entry
    // never appears.
    EXPECT_EQ(Journal(), std::vector<QString>{"Broken centre"});
    EXPECT_TRUE(broken.isVisible());
    ASSERT_EQ(dialogs().shown().size(), 1u);
    EXPECT_TRUE(dialogs().shown()[0].text.endsWith(QStringLiteral("皮肤文件已损坏")));
}

TEST_F(WindowsTest, ReturnShowsTheMenuThenUnloadsFromInsideItsOwnHandler) {
    // The cast holds because both registered factories make TestWindow objects.
    auto& broken = static_cast<TestWindow&>(ShowWindow(QStringLiteral("Broken")));
    QTest::mouseClick(&broken.returnButton, Qt::LeftButton);
    EXPECT_EQ(LoadedWindow(QStringLiteral("Broken")), nullptr);
    EXPECT_NE(LoadedWindow(QStringLiteral("Menu")), nullptr);
    EXPECT_EQ(LoadedWindowCount(), 1);
    EXPECT_EQ(ended, 0);
}

TEST_F(WindowsTest, ClosingByOtherMeansUnloadsWithoutTheMenuAndEnds) {
    Window& menu = ShowWindow(QStringLiteral("Menu"));
    // Closing the window directly unloads it and shows no menu, so no window is left and ended
    // reaches 1.
    menu.close();
    EXPECT_EQ(Journal().back(), QStringLiteral("Menu unload"));
    EXPECT_EQ(LoadedWindowCount(), 0);
    EXPECT_EQ(ended, 1);
}

TEST_F(WindowsTest, AnUnknownNameIsAFailure) {
    EXPECT_THROW(ShowWindow(QStringLiteral("Nowhere")), Failure);
}

}  // namespace
}  // namespace kiwaro::shell
