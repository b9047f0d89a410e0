#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleHints>
#include <QWindow>

#include <algorithm>
#include <cstdint>

#include "content/art/art.h"
#include "shell/window.h"
#include "shell/windows.h"

namespace kiwaro::shell {

namespace {
// The desktop's time of the latest press or release anywhere in the program, as the events carry
// it: a window shown by a click knows that click's time, however late the program gets to the
// next one on a busy machine.
class LastInput : public QObject {
public:
    static std::uint64_t Time() {
        static LastInput* tracker = [] {
            auto* made = new LastInput(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(made);
            return made;
        }();
        return tracker->time_;
    }

protected:
    explicit LastInput(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::KeyPress ||
            type == QEvent::KeyRelease) {
            time_ = std::max<std::uint64_t>(time_, static_cast<const QInputEvent*>(event)->timestamp());
        }
        return false;
    }

private:
    std::uint64_t time_ = 0;
};

QImage PlainBackground() {
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor(170, 210, 250));
    return image;
}
}  // namespace

const QIcon& ProgramIcon() {
    static const QIcon icon = [] {
        // Pixmaps, not files: a file added to an icon has its format probed by every image plugin.
        QIcon made(art::Pixmap(art::kProgramIcon));
        for (const char* larger : art::kProgramIconSizes) made.addPixmap(art::Pixmap(larger));
        return made;
    }();
    return icon;
}

Window::Window(const QString& caption, const QImage& background, PanelBorder border)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), pic_(new PictureBox(this)) {
    setWindowTitle(caption);
    setWindowIcon(ProgramIcon());
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    pic_->setObjectName(QStringLiteral("Pic"));
    pic_->SetBorder(border == PanelBorder::Single);
    pic_->SetPicture(background.isNull() ? PlainBackground() : background);
    pic_->setFocusPolicy(Qt::StrongFocus);
    focusOrder_ = {pic_};
}

Window::~Window() = default;

void Window::SetFocusOrder(const std::vector<QWidget*>& order) {
    focusOrder_ = order;
    for (std::size_t i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
}

void Window::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shown_.start();
    shownAfterInput_ = LastInput::Time();
    ignoredButtons_ = {};
    // The toplevel window sees every mouse event of the window before any control does.
    if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
    // The first of the focus order takes the focus, so no button holds it at opening.
    if (!focusOrder_.empty() && focusOrder_.front() && !focusWidget()) focusOrder_.front()->setFocus(Qt::OtherFocusReason);
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
    if (watched != windowHandle()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
            // Within the interval of showing, or of the press or release that showed the window,
            // by the desktop's clock: the program may read the press long after it happened.
            const bool fresh = (shown_.isValid() && shown_.elapsed() < interval) ||
                               (shownAfterInput_ > 0 && mouse->timestamp() >= shownAfterInput_ &&
                                mouse->timestamp() - shownAfterInput_ < static_cast<std::uint64_t>(interval));
            if (fresh) {
                ignoredButtons_ |= mouse->button();
                return true;
            }
            return ignoredButtons_.testFlag(mouse->button());
        }
        case QEvent::MouseMove:
            // A release that never came here ends the ignoring at the next move.
            ignoredButtons_ &= static_cast<const QMouseEvent*>(event)->buttons();
            return ignoredButtons_ != Qt::NoButton;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            if (!ignoredButtons_.testFlag(mouse->button())) return false;
            ignoredButtons_.setFlag(mouse->button(), false);
            return true;
        }
        default:
            return false;
    }
}

void Window::closeEvent(QCloseEvent* event) {
    // Closed by other means than the window's buttons: unload without showing the menu.
    event->accept();
    if (!unloading_ && LoadedWindow(name_) == this) UnloadWindow(name_);
}

}  // namespace kiwaro::shell
