#pragma once
// The frame every window shares: borderless, full screen, black, the program's icon and the
// window's caption, holding one content panel `Pic` of 800 × 600 pixels (About's with a border).
// A window derives from Window, owns its controls as members and handles their events.
#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/skin.h"
#include "shell/toolkit/picture_box.h"

namespace kiwaro::shell {

class Window : public QWidget {
public:
    enum class PanelBorder { None, Single };
    // `background`: the panel's 800 × 600 picture (a plain one stands in while it is null).
    Window(const QString& caption, const QImage& background, PanelBorder border = PanelBorder::None);
    ~Window() override;

    // The name the window was shown by ("Word", "Shz01", …); set when the window is created.
    const QString& Name() const { return name_; }
    PictureBox& Pic() { return *pic_; }
    Skin& Skin1() { return skin_; }
    // The focus order: the first widget takes the focus when the window opens.
    void SetFocusOrder(const std::vector<QWidget*>& order);

    // The load handler: runs when the window is shown for the first time, before it appears.
    virtual void Load() {}
    // The unload handler: the window's own stop steps, before the object is dropped.
    virtual void Unload() {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // For the desktop's double-click interval after showing, the window ignores mouse presses
    // (and what follows them until release), so the rest of a double click that opened it acts
    // on nothing beneath the pointer.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class WindowRegistry;
    QString name_;
    PictureBox* pic_;
    Skin skin_;
    std::vector<QWidget*> focusOrder_;
    bool unloading_ = false;
    QElapsedTimer shown_;
    std::uint64_t shownAfterInput_ = 0;  // the desktop's time of the input that led to showing
    Qt::MouseButtons ignoredButtons_;
};

// The program's icon, the same for every window.
const QIcon& ProgramIcon();

}  // namespace kiwaro::shell
