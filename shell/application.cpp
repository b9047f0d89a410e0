/*
 * Sets up the Qt application once and runs deferred work after the first paint. AfterFirstPaint
 * installs an application-wide event filter that, on the first paint event reaching any object,
 * posts the callback and then removes itself.
 */
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QTimer>
#include <utility>

#include "platform/dialogs/dialogs.h"
#include "shell/application.h"

namespace kiwaro::shell {

void PrepareApplication(QApplication& app) {
    InstallChineseTranslation(app);
    QFont::insertSubstitution(QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL KaitiM GB"));
    QFont::insertSubstitution(QStringLiteral("楷体"), QStringLiteral("AR PL KaitiM GB"));
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL SungtiL GB"));
    app.setQuitOnLastWindowClosed(false);
}

namespace {

class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<void()> then) : QObject(qApp), then_(std::move(then)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            // Posted: it runs once this paint has been flushed.
            QTimer::singleShot(0, qApp, std::exchange(then_, nullptr));
            deleteLater();
        }
        // Returning false lets every event, the paint included, go on to its target.
        return false;
    }

private:
    std::function<void()> then_;
};

}  // namespace

void AfterFirstPaint(std::function<void()> then) { qApp->installEventFilter(new FirstPaint(std::move(then))); }

}  // namespace kiwaro::shell
