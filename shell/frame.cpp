#include <QScreen>
#include <new>

#include "child/child.h"
#include "child/error_box.h"
#include "platform/failure/failure.h"
#include "shell/frame.h"
#include "shell/toolkit/controls.h"
#include "shell/window.h"

namespace kiwaro::shell {

void CentrePanel(Window& window) {
    const QScreen* screen = window.screen();
    CentrePanel(window, screen ? screen->geometry().size() : QSize(800, 600));
}

void CentrePanel(Window& window, QSize screenPixels) {
    PictureBox& pic = window.Pic();
    const double left = (screenPixels.width() * double(kTwipsPerPixel) - WidthTwips(pic)) / 2;
    const double top = (screenPixels.height() * double(kTwipsPerPixel) - HeightTwips(pic)) / 2;
    pic.SetPositionTwips(left, top);
}

void WriteSkinFile(const std::filesystem::path& file) {
    child::WriteResourceToFile(kSkinResourceId, "SKIN", file, text::Durability::kScratch);
}

void ApplySkin(Window& window) {
    const auto file = child::ApplicationFolder() / "skin.skn";
    try {
        window.Skin1().Load(file);
    } catch (const Failure&) {
        // A damaged skin (cut short by a full disk, say) is written again from the program's own
        // copy; only when that does not load either is it a failure.
        WriteSkinFile(file);
        window.Skin1().Load(file);
    }
    window.Skin1().Apply(window.Pic());
}

bool Trap(const std::function<void()>& steps) {
    try {
        steps();
        return true;
    } catch (const Failure& failure) {
        child::ShowErrorBox(failure.description());
    } catch (const std::bad_alloc&) {
        child::ShowErrorBox(QStringLiteral("内存不足，无法完成这一步。请关闭其他程序后再试"));
    } catch (const std::exception& error) {
        child::ShowErrorBox(QStringLiteral("程序内部出错：%1").arg(QString::fromLocal8Bit(error.what())));
    }
    return false;
}

void HoverMove(QWidget& button, QWidget& focusBox, AnimatedPicture* picture, double x, double y) {
    const bool inside = x >= 0 && x <= WidthTwips(button) && y >= 0 && y <= HeightTwips(button);
    if (inside) {
        // A button that holds the focus already gets no second focus event.
        button.setFocus(Qt::MouseFocusReason);
        SetCapture(button);
        return;
    }
    if (picture) picture->Stop();
    focusBox.setFocus(Qt::MouseFocusReason);
    ReleaseCapture();
}

}  // namespace kiwaro::shell
