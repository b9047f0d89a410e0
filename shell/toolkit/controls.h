#pragma once
// The controls the windows are built from, on Qt Widgets, keeping the behaviour the windows rely
// on. Places and sizes are in twips (15 to a pixel) from the parent's top-left corner; mouse
// positions reach the handlers in twips too. Handlers are plain std::function members.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

namespace kiwaro::art {
struct Animation;
}  // namespace kiwaro::art

namespace kiwaro::shell {

inline constexpr int kTwipsPerPixel = 15;

struct Twips {
    double left = 0, top = 0, width = 0, height = 0;
};

// Puts a control at a place on its parent; on a bordered picture box, inside the border.
void Place(QWidget& control, const Twips& rect);
// The control's width and height in twips.
double WidthTwips(const QWidget& control);
double HeightTwips(const QWidget& control);

// Mouse buttons as the handlers see them: 1 left, 2 right, 4 middle; a move gives their sum.
int ButtonCode(Qt::MouseButtons buttons);

// The program's hand cursor: 32 × 32, monochrome, hot spot (6, 2).
const QCursor& HandCursor();
// A font by its Windows name ("楷体_GB2312", "宋体" or any other), size in points.
QFont ProgramFont(const QString& windowsName, double points, bool bold = false);

// The mouse capture: while `control` holds it, every mouse move goes to it, in its own
// coordinates, also outside it.
void SetCapture(QWidget& control);
void ReleaseCapture();

// A transparent label showing its caption as plain text; with auto-size on it grows to fit it.
class Label : public QLabel {
public:
    explicit Label(QWidget* parent, const QString& caption = {}, bool autoSize = true);
    void SetCaption(const QString& caption);
    QString Caption() const { return text(); }
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool autoSize_;
};

// A push button. onGotFocus fires only when the button did not hold the focus already.
class Button : public QPushButton {
public:
    explicit Button(QWidget* parent, const QString& caption = {});
    std::function<void()> onClick;
    std::function<void()> onGotFocus;
    // Buttons held (ButtonCode), x, y in twips from the button's top-left corner.
    std::function<void(int buttons, double x, double y)> onMouseMove;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

// A window's button: named (tests find it by that name), placed, and with the hand cursor when it acts.
Button* MakeButton(QWidget& panel, const char* name, const QString& caption, const Twips& place, bool acts = true);

// A list box with one selection at most. Setting the selection index or marking an item
// selected raises onClick at once, before the setter returns, as a user's click or keyboard
// move does. Adding, removing and clearing raise nothing.
class ListBox : public QListWidget {
public:
    explicit ListBox(QWidget* parent = nullptr);
    std::function<void()> onClick;

    // At the end, or at `index` (0 … count): the items from there on, and a selection among
    // them, move down one place. Another index is a Failure.
    void AddItem(const QString& text, int index = -1);
    // Removes item `index`; removing the selected item leaves none selected.
    void RemoveItem(int index);
    void Clear();
    int ListCount() const { return count(); }
    // The text of item `index`; an index outside the list (count included) reads as empty.
    QString List(int index) const;
    // −1 when nothing is selected.
    int ListIndex() const;
    // −1 clears the selection; an index outside −1 … count − 1 is a Failure.
    void SetListIndex(int index);
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);

private:
    void Raise();
    bool quiet_ = false;
};

// A drop-down list the user picks from but cannot type into; nothing chosen at first.
class ComboBox : public QComboBox {
public:
    explicit ComboBox(QWidget* parent = nullptr);
    // Raised when the user picks an entry (mouse or keyboard) and when the program sets one.
    std::function<void()> onClick;
    void AddItem(const QString& text);
    int ListIndex() const { return currentIndex(); }
    void SetListIndex(int index);
    QString Text() const { return currentIndex() < 0 ? QString() : currentText(); }
};

// A one-line text box; MaxLength 0 means no limit.
class TextBox : public QLineEdit {
public:
    explicit TextBox(QWidget* parent = nullptr, bool border = true);
    void SetMaxLength(int characters) { setMaxLength(characters > 0 ? characters : 32767); }
    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }
};

// The focus box: a borderless text box whose only job is to take the focus from a hover button.
// It takes the focus like any text box but is never seen, on any screen size (no background,
// text or caret), and lets the mouse through to whatever lies beneath it.
class FocusBox : public TextBox {
public:
    explicit FocusBox(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A timer that ticks on the user-interface thread while it is enabled.
class Timer {
public:
    Timer(int intervalMs, bool enabled);
    std::function<void()> onTimer;
    bool Enabled() const { return timer_.isActive(); }
    void SetEnabled(bool enabled);
    int Interval() const { return timer_.interval(); }
    void SetInterval(int ms);

private:
    QTimer timer_;
};

// An animated picture (GIF). Start plays it; Stop holds the frame on show.
class AnimatedPicture : public QLabel {
public:
    explicit AnimatedPicture(QWidget* parent = nullptr);
    ~AnimatedPicture() override;
    // A file or a Qt resource path (":/…"); Failure when it holds no animation. Pictures of one
    // file share its decoded frames.
    void SetFile(const QString& path);
    // One of the program's own animations; Failure when the build lost it.
    void SetAnimation(const art::Animation& animation);
    void Start();
    void Stop();
    bool Playing() const;
    int CurrentFrame() const;

    struct Frames;

private:
    void ShowFrames(std::shared_ptr<const Frames> frames);
    void ShowFrame(int frame);
    std::shared_ptr<const Frames> frames_;
    QTimer timer_;
    int current_ = -1;
};

// The file dialog control. Filter alternates descriptions and patterns split by "|"; Flags 4
// hides the read-only box. FileName is the path chosen last, empty at first and unchanged by a
// cancel. Both calls return whether a file was chosen.
class CommonDialog {
public:
    QString Filter;
    QString InitDir;
    int Flags = 0;
    QString FileName;
    bool ShowOpen();
    bool ShowSave();
};

}  // namespace kiwaro::shell
