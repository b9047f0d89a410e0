/*
 * Implements the window controls on Qt Widgets. Geometry helpers convert twips to pixels, and
 * mouse helpers map buttons and handle capture. Each control wraps a Qt widget and forwards Qt
 * signals or event overrides to its std::function handlers after the base handling. ListBox
 * setters share one quiet_ flag that silences its selection signal during program changes and then
 * raise onClick themselves. AnimatedPicture takes decoded frames from a cache keyed by path and
 * plays them with a single-shot timer restarted for each frame.
 */
#include <QFocusEvent>
#include <QFont>
#include <QMouseEvent>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <map>

#include "content/art/art.h"
#include "platform/dialogs/dialogs.h"
#include "platform/failure/failure.h"
#include "shell/toolkit/controls.h"
#include "shell/toolkit/picture_box.h"

namespace kiwaro::shell {
namespace {

// Rounds to the nearest pixel, halves away from zero: 22.5 twips is 1.5 px, which becomes 2.
int Pixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

}  // namespace

void Place(QWidget& control, const Twips& rect) {
    int inset = 0;
    // The inset is the BorderWidth of a PictureBox parent and 0 for any other parent. Example:
    // left 150 twips is 10 px, plus a 2 px border gives 12.
    if (const auto* box = dynamic_cast<const PictureBox*>(control.parentWidget())) inset = box->BorderWidth();
    control.setGeometry(Pixels(rect.left) + inset, Pixels(rect.top) + inset, Pixels(rect.width), Pixels(rect.height));
}

// A width of 40 px reads as 600 twips; there is no rounding in this direction.
double WidthTwips(const QWidget& control) { return control.width() * double(kTwipsPerPixel); }
double HeightTwips(const QWidget& control) { return control.height() * double(kTwipsPerPixel); }

int ButtonCode(Qt::MouseButtons buttons) {
    // Bits combine, so left and right held together give 3.
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
           (buttons & Qt::MiddleButton ? 4 : 0);
}

const QCursor& HandCursor() {
    // Built once, on the first call, and shared by every control after that.
    static const QCursor cursor = art::HandCursor();
    return cursor;
}

QFont ProgramFont(const QString& windowsName, double points, bool bold) {
    // The family is asked for by the name as given; Qt's font matching picks what is installed.
    QFont font(windowsName);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void SetCapture(QWidget& control) {
    // Grabs only when another widget or none holds the mouse, so a repeated call leaves an
    // existing grab as it is.
    if (QWidget::mouseGrabber() != &control) control.grabMouse();
}

void ReleaseCapture() {
    // Releases whichever widget holds the grab, not necessarily the one that set it.
    if (QWidget* holder = QWidget::mouseGrabber()) holder->releaseMouse();
}

// ---- Label

Label::Label(QWidget* parent, const QString& caption, bool autoSize) : QLabel(parent), autoSize_(autoSize) {
    // Captions come from files and people too (the child's name): markup in them is just text,
    // never a picture to load or a format to apply.
    setTextFormat(Qt::PlainText);
    // With no background fill, the parent's picture shows around the text.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    SetCaption(caption);
}

void Label::SetCaption(const QString& caption) {
    setText(caption);
    if (autoSize_) {
        // Grows to fit the text; never shrinks below the size it was placed with.
        const QSize hint = sizeHint();
        // Example: placed at 100 × 20 with a hint of 80 × 25, it becomes 100 × 25.
        resize(std::max(width(), hint.width()), std::max(height(), hint.height()));
    }
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Fires only for a left-button release inside the label, so a press that is dragged out and
    // released elsewhere does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
}

// ---- Button

Button::Button(QWidget* parent, const QString& caption) : QPushButton(caption, parent) {
    // Without tracking, moves with no button held would never reach mouseMoveEvent.
    setMouseTracking(true);
    // clicked comes from mouse or keyboard activation alike, and both raise onClick.
    connect(this, &QPushButton::clicked, this, [this] {
        if (onClick) onClick();
    });
}

Button* MakeButton(QWidget& panel, const char* name, const QString& caption, const Twips& place, bool acts) {
    auto* button = new Button(&panel, caption);
    // Tests find the button by this object name. The button is owned by panel as its Qt parent.
    button->setObjectName(QString::fromLatin1(name));
    if (acts) button->setCursor(HandCursor());
    Place(*button, place);
    return button;
}

void Button::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    // The window coming back to the front gives no focus event: the button held it all along.
    if (event->reason() == Qt::ActiveWindowFocusReason) return;
    // Runs after Qt's own focus handling.
    if (onGotFocus) onGotFocus();
}

void Button::mouseMoveEvent(QMouseEvent* event) {
    QPushButton::mouseMoveEvent(event);
    const QPointF p = event->position();
    // Pixel positions are scaled by 15 without rounding: (10.4, 3) becomes (156, 45).
    if (onMouseMove) onMouseMove(ButtonCode(event->buttons()), p.x() * kTwipsPerPixel, p.y() * kTwipsPerPixel);
}

// ---- ListBox

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A user's click or keyboard move selects an item. (Taking the focus makes the first item
    // current without selecting it, which is no click.)
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        // quiet_ silences program changes. The ListIndex test skips changes that leave nothing
        // selected, such as a focus making an item current.
        if (!quiet_ && ListIndex() >= 0) Raise();
    });
}

void ListBox::Raise() {
    if (onClick) onClick();
}

void ListBox::AddItem(const QString& text, int index) {
    // -1 appends, and index count is also allowed as an append position.
    if (index < -1 || index > count()) throw Failure(QStringLiteral("列表插入位置 %1 无效").arg(index));
    // The previous flag is restored rather than set to false, so nested quiet calls stay quiet.
    const bool keep = quiet_;
    quiet_ = true;
    insertItem(index < 0 ? count() : index, text);
    quiet_ = keep;
}

void ListBox::RemoveItem(int index) {
    if (index < 0 || index >= count()) throw Failure(QStringLiteral("列表项 %1 不存在").arg(index));
    const bool keep = quiet_;
    quiet_ = true;
    // Read before removal, because removal shifts the rows after index.
    const bool wasSelected = currentRow() == index;
    // takeItem only unlinks the item; the delete frees it.
    delete takeItem(index);
    if (wasSelected) {
        // Qt moves the current row to a neighbour; the list leaves none selected.
        setCurrentRow(-1);
        clearSelection();
    }
    quiet_ = keep;
}

void ListBox::Clear() {
    const bool keep = quiet_;
    quiet_ = true;
    clear();
    quiet_ = keep;
}

QString ListBox::List(int index) const {
    // A negative index is turned away here; item() gives null past the end.
    const QListWidgetItem* it = index >= 0 ? item(index) : nullptr;
    return it ? it->text() : QString();
}

int ListBox::ListIndex() const {
    const int row = currentRow();
    // A row that is current but not selected, as after taking the focus, reads as -1.
    return row >= 0 && item(row)->isSelected() ? row : -1;
}

void ListBox::SetListIndex(int index) {
    if (index < -1 || index >= count()) throw Failure(QStringLiteral("列表项 %1 不存在").arg(index));
    const bool keep = quiet_;
    quiet_ = true;
    if (index < 0) {
        setCurrentRow(-1);
        clearSelection();
    } else {
        setCurrentRow(index);
        item(index)->setSelected(true);
        scrollToItem(item(index));
    }
    quiet_ = keep;
    // Raised after quiet_ is restored and on every call, even when the index does not change or is
    // -1.
    Raise();
}

bool ListBox::Selected(int index) const {
    const QListWidgetItem* it = index >= 0 ? item(index) : nullptr;
    return it && it->isSelected();
}

void ListBox::SetSelected(int index, bool selected) {
    if (index < 0 || index >= count()) throw Failure(QStringLiteral("列表项 %1 不存在").arg(index));
    if (selected) {
        SetListIndex(index);
        return;
    }
    const bool keep = quiet_;
    quiet_ = true;
    // Clears the current row only when it is this item, so ListIndex then reads -1.
    if (currentRow() == index) setCurrentRow(-1);
    item(index)->setSelected(false);
    quiet_ = keep;
    // Deselecting also raises onClick, even when the item was not selected.
    Raise();
}

// ---- ComboBox

void ComboBox::AddItem(const QString& text) {
    // Qt chooses the first entry added; the list starts with none chosen.
    const int chosen = currentIndex();
    addItem(text);
    // Restores -1 only when nothing was chosen before, so an existing choice stays.
    if (chosen < 0) setCurrentIndex(-1);
}

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setCurrentIndex(-1);
    // activated comes only from the user's own picks. Program choices go through SetListIndex,
    // which raises onClick itself.
    connect(this, &QComboBox::activated, this, [this](int) {
        if (onClick) onClick();
    });
}

void ComboBox::SetListIndex(int index) {
    if (index < -1 || index >= count()) throw Failure(QStringLiteral("列表项 %1 不存在").arg(index));
    setCurrentIndex(index);
    // Raised even when the index does not change.
    if (onClick) onClick();
}

// ---- TextBox

TextBox::TextBox(QWidget* parent, bool border) : QLineEdit(parent) { setFrame(border); }

// ---- FocusBox

FocusBox::FocusBox(QWidget* parent) : TextBox(parent, false) {
    // Clicks and moves pass to the widgets beneath it, while it can still take the keyboard focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

// Draws nothing at all, so no text or caret ever shows.
void FocusBox::paintEvent(QPaintEvent*) {}

// ---- Timer

Timer::Timer(int intervalMs, bool enabled) {
    timer_.setInterval(intervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (onTimer) onTimer();
    });
    // An interval of 0 or less leaves the timer stopped even when enabled.
    SetEnabled(enabled);
}

void Timer::SetEnabled(bool enabled) {
    // Example: Timer(0, true) never ticks until SetInterval gives it a positive interval.
    if (enabled && timer_.interval() > 0) {
        timer_.start();
    } else {
        timer_.stop();
    }
}

void Timer::SetInterval(int ms) {
    const bool running = timer_.isActive();
    timer_.setInterval(ms);
    // Keeps the running state. Setting 0 on a running timer stops it, and Enabled then reads
    // false.
    SetEnabled(running);
}

// ---- AnimatedPicture

struct AnimatedPicture::Frames {
    std::vector<QPixmap> pixmaps;
    // delays runs parallel to pixmaps and has the same length.
    std::vector<int> delays;  // how long each frame stays, in milliseconds
};

namespace {
using Frames = AnimatedPicture::Frames;

// The menu shows one animation six times: its frames are made once while any picture shows them.
std::shared_ptr<const Frames> SharedFrames(const QString& path, const std::function<void(Frames&)>& make) {
    // Weak entries keep no frames alive, so once the last picture lets go, the next request
    // decodes the path again. Keys are never removed.
    static std::map<QString, std::weak_ptr<const Frames>> made;
    if (auto kept = made[path].lock()) return kept;
    auto frames = std::make_shared<Frames>();
    make(*frames);
    // Throws before the entry is stored, so a path that fails is tried again next time.
    if (frames->pixmaps.empty()) throw Failure(QStringLiteral("动画图片 %1 无法读取").arg(path));
    made[path] = frames;
    return frames;
}
}  // namespace

AnimatedPicture::AnimatedPicture(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        // Wraps to the first frame: with 3 frames, current 2 moves to (2 + 1) % 3 = 0. The timer
        // is then restarted with the delay of the frame now shown.
        ShowFrame((current_ + 1) % static_cast<int>(frames_->pixmaps.size()));
        timer_.start(frames_->delays[current_]);
    });
}

AnimatedPicture::~AnimatedPicture() = default;

void AnimatedPicture::SetFile(const QString& path) {
    ShowFrames(SharedFrames(path, [&path](Frames& frames) {
        QImageReader reader(path);
        for (QImage image; reader.read(&image);) {
            frames.pixmaps.push_back(QPixmap::fromImage(std::move(image)));
            const int delay = reader.nextImageDelay();
            // A missing or zero delay shows the frame for 100 ms.
            frames.delays.push_back(delay > 0 ? delay : 100);
        }
    }));
}

void AnimatedPicture::SetAnimation(const art::Animation& animation) {
    // The animation's path is the cache key, and every frame gets its delayMs.
    ShowFrames(SharedFrames(QString::fromLatin1(animation.path), [&animation](Frames& frames) {
        for (const QImage& image : art::AnimationFrames(animation)) {
            frames.pixmaps.push_back(QPixmap::fromImage(image));
            frames.delays.push_back(animation.delayMs);
        }
    }));
}

void AnimatedPicture::ShowFrames(std::shared_ptr<const Frames> frames) {
    // A new set always starts stopped at frame 0, so Start must be called again to play it.
    timer_.stop();
    frames_ = std::move(frames);
    ShowFrame(0);
}

void AnimatedPicture::ShowFrame(int frame) {
    current_ = frame;
    setPixmap(frames_->pixmaps[frame]);
}

void AnimatedPicture::Start() {
    // Does nothing before any frames are set or while already playing. Otherwise it resumes from
    // the frame on show, waiting that frame's delay.
    if (frames_ && !timer_.isActive()) timer_.start(frames_->delays[current_]);
}

void AnimatedPicture::Stop() { timer_.stop(); }

bool AnimatedPicture::Playing() const { return timer_.isActive(); }

// -1 until SetFile or SetAnimation has shown a frame.
int AnimatedPicture::CurrentFrame() const { return frames_ ? current_ : -1; }

// ---- CommonDialog

namespace {
bool ShowFileDialog(CommonDialog& d, FileDialogRequest::Mode mode) {
    FileDialogRequest request;
    request.mode = mode;
    request.filter = d.Filter;
    request.initDir = d.InitDir;
    request.flags = d.Flags;
    request.fileName = d.FileName;
    const auto chosen = CurrentDialogs().FileDialog(request);
    // A cancel or an empty choice returns false and leaves FileName unchanged.
    if (!chosen || chosen->isEmpty()) return false;
    d.FileName = *chosen;
    return true;
}
}  // namespace

// Open and save differ only in the mode they pass; both start from the current FileName.
bool CommonDialog::ShowOpen() { return ShowFileDialog(*this, FileDialogRequest::Mode::Open); }
bool CommonDialog::ShowSave() { return ShowFileDialog(*this, FileDialogRequest::Mode::Save); }

}  // namespace kiwaro::shell
