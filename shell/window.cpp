#include <QCloseEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "shell/window.h"
#include "shell/windows.h"

namespace kiwaro::shell {

namespace {
// Stand-in for the program's icon until the artwork provides one: a yellow star on blue.
QIcon DrawIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(40, 90, 200));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 210, 40));
    p.drawPolygon(QPolygonF({{16, 3}, {19.5, 12}, {29, 12}, {21.5, 18}, {24.5, 28}, {16, 22}, {7.5, 28},
                             {10.5, 18}, {3, 12}, {12.5, 12}}));
    return QIcon(pixmap);
}

QImage PlainBackground() {
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor(170, 210, 250));
    return image;
}
}  // namespace

const QIcon& ProgramIcon() {
    static const QIcon icon = DrawIcon();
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
    // The first of the focus order takes the focus, so no button holds it at opening.
    if (!focusOrder_.empty() && focusOrder_.front() && !focusWidget()) focusOrder_.front()->setFocus(Qt::OtherFocusReason);
}

void Window::closeEvent(QCloseEvent* event) {
    // Closed by other means than the window's buttons: unload without showing the menu.
    event->accept();
    if (!unloading_ && LoadedWindow(name_) == this) UnloadWindow(name_);
}

}  // namespace kiwaro::shell
