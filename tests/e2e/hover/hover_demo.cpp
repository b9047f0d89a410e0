// A window with two hover buttons and a focus box, for driving the real pointer under Xvfb.
// Every focus change and click is written, one line each, to the file named by the argument.
// A click on "返 回" unloads the window, which ends the program.
#include <QApplication>
#include <QFile>

#include "shell/application.h"
#include "shell/frame.h"
#include "shell/toolkit/controls.h"
#include "shell/window.h"
#include "shell/windows.h"

namespace {

using namespace kiwaro::shell;

class HoverDemo : public Window {
public:
    explicit HoverDemo(QFile& log) : Window(QStringLiteral("Kiwaro→悬停演示"), QImage()), log_(log) {
        focusBox_.setObjectName(QStringLiteral("focusBox"));
        Place(focusBox_, {6720, 7080, 615, 270});
        Hover(previousButton_, "previousButton", {720, 8400, 1050, 375});
        Hover(returnButton_, "returnButton", {7800, 8400, 1050, 375});
        returnButton_.onClick = [this] {
            Write("click returnButton");
            UnloadWindow(Name());
        };
        SetFocusOrder({&Pic(), &focusBox_, &previousButton_, &returnButton_});
    }
    void Load() override {
        Trap([this] { CentrePanel(*this); });
    }
    void Write(const QString& line) {
        log_.write((line + QLatin1Char('\n')).toUtf8());
        log_.flush();
    }

private:
    void Hover(Button& button, const char* name, const Twips& place) {
        button.setObjectName(QString::fromLatin1(name));
        button.setCursor(HandCursor());
        Place(button, place);
        button.onMouseMove = [this, &button](int, double x, double y) { HoverMove(button, focusBox_, nullptr, x, y); };
    }
    QFile& log_;
    FocusBox focusBox_{&Pic()};
    Button previousButton_{&Pic(), QStringLiteral("上一字")};
    Button returnButton_{&Pic(), QStringLiteral("返 回")};
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PrepareApplication(app);
    QFile log(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("focus.log"));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
    HoverDemo* demo = nullptr;
    RegisterWindow(QStringLiteral("Demo"), [&] {
        auto window = std::make_unique<HoverDemo>(log);
        demo = window.get();
        return window;
    });
    QObject::connect(&app, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        if (demo && now && !now->objectName().isEmpty()) demo->Write(QStringLiteral("focus ") + now->objectName());
    });
    ShowWindow(QStringLiteral("Demo"));
    return app.exec();
}
