/*
 * Checks the shell's toolkit controls against the behaviour the program relies on. List and combo
 * boxes raise onClick before returning whenever the selection is set, in code or by the user, and
 * throw Failure for an index out of range. Text boxes, file dialogs, timers and animated pictures
 * keep their settings, and a captured button reports pointer moves in its own twips. Placement
 * converts twips to pixels at 15 twips a pixel, inside any border. Dialogs come from the fixture's
 * recording fake, reached through dialogs(), which is given its answers before each show and lists
 * what was shown.
 */
#include <QFontInfo>
#include <QMovie>

#include "platform/failure/failure.h"
#include "qt_app.h"
#include "shell/toolkit/controls.h"
#include "shell/toolkit/picture_box.h"

namespace kiwaro::shell {
namespace {

using testing::ShellTest;

// Each test starts from the three items 一, 二, 三. The clicks field records the ListIndex the
// handler reads at each click, so a test can tell how many clicks were raised and whether the new
// index was already in place when each one ran.
class ListBoxTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        for (const char* t : {"一", "二", "三"}) list.AddItem(QString::fromUtf8(t));
        list.onClick = [this] { clicks.push_back(list.ListIndex()); };
    }
    ListBox list;
    std::vector<int> clicks;  // the selection index each click handler saw
};

TEST_F(ListBoxTest, SettingTheSelectionRaisesTheClickBeforeReturning) {
    // Setting the index calls onClick before SetListIndex returns, and the handler already reads
    // the new index.
    list.SetListIndex(1);
    EXPECT_EQ(clicks, std::vector<int>{1});
    list.SetListIndex(1);  // the same index again raises it again
    // SetSelected(2, true) leaves a single item selected, so item 1 is no longer selected
    // afterwards, and it raises the click just as SetListIndex does.
    list.SetSelected(2, true);
    EXPECT_EQ(clicks, (std::vector<int>{1, 1, 2}));
    EXPECT_TRUE(list.Selected(2));
    EXPECT_FALSE(list.Selected(1));
    // -1 clears the selection and still raises a click, with the handler reading -1.
    list.SetListIndex(-1);
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(clicks.back(), -1);
}

TEST_F(ListBoxTest, OutOfRangeSelectionIsAFailure) {
    // With three items the valid indexes are -1 to 2, so -2, 3 and 100 each throw Failure.
    for (int bad : {-2, 3, 100}) {
        EXPECT_THROW(list.SetListIndex(bad), Failure) << bad;
    }
    EXPECT_THROW(list.SetSelected(3, true), Failure);
    ListBox empty;
    // On an empty list even index 0 is out of range.
    EXPECT_THROW(empty.SetSelected(0, true), Failure);
    // A rejected index raises no click.
    EXPECT_TRUE(clicks.empty());
}

TEST_F(ListBoxTest, InsertionMovesALaterSelectionDown) {
    struct Case { int selected, insertAt, expectedIndex; };
    // Each case is {selected, insertAt, expectedIndex}. An insert at or before the selected index
    // pushes it down one, so 1 at 0 or at 1 gives 2. An insert after it leaves it alone, so 1 at 2
    // stays 1. insertAt 3 appends to a three-item list, and -1 also appends, which is why the new
    // text is looked for at index 3.
    for (const Case c : {Case{1, 0, 2}, Case{1, 1, 2}, Case{1, 2, 1}, Case{2, 3, 2}, Case{0, -1, 0}}) {
        // The list is rebuilt on each pass, since the previous case left four items.
        list.Clear();
        for (const char* t : {"一", "二", "三"}) list.AddItem(QString::fromUtf8(t));
        list.SetListIndex(c.selected);
        const QString was = list.List(c.selected);
        clicks.clear();
        list.AddItem(QStringLiteral("新"), c.insertAt);
        EXPECT_EQ(list.ListIndex(), c.expectedIndex) << c.selected << " at " << c.insertAt;
        // The selection follows its item, not its number: the text at the new index is the text
        // that was selected before.
        EXPECT_EQ(list.List(list.ListIndex()), was);
        EXPECT_EQ(list.List(c.insertAt < 0 ? 3 : c.insertAt), QStringLiteral("新"));
        EXPECT_TRUE(clicks.empty()) << "adding raises no click";
    }
    // 9 is past the end of a three-item list, so the insert fails.
    EXPECT_THROW(list.AddItem(QStringLiteral("x"), 9), Failure);
}

TEST_F(ListBoxTest, RemoveClearCountAndReading) {
    EXPECT_EQ(list.ListCount(), 3);
    EXPECT_EQ(list.List(3), QString());  // item count reads as empty text
    EXPECT_EQ(list.List(-1), QString());
    list.SetListIndex(1);
    clicks.clear();
    list.RemoveItem(1);
    EXPECT_EQ(list.ListCount(), 2);
    EXPECT_EQ(list.ListIndex(), -1) << "removing the selected item leaves none selected";
    EXPECT_EQ(list.List(1), QStringLiteral("三"));
    // With 二 removed the list is 一, 三, so index 1 is 三. Removing item 0 then moves that selection
    // to index 0 without a click.
    list.SetListIndex(1);
    list.RemoveItem(0);
    EXPECT_EQ(list.ListIndex(), 0) << "removing an earlier item moves the selection up";
    EXPECT_THROW(list.RemoveItem(5), Failure);
    list.Clear();
    EXPECT_EQ(list.ListCount(), 0);
    EXPECT_EQ(list.ListIndex(), -1);
    // Only the second SetListIndex(1) raised a click; the removals and Clear change the index
    // silently.
    EXPECT_EQ(clicks, std::vector<int>{1});
}

TEST_F(ListBoxTest, UserClickAndKeyboardRaiseTheClick) {
    list.resize(100, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // The click is aimed at the centre of the second item's rectangle on the viewport, which is
    // the widget that receives the list's mouse input.
    const QRect second = list.visualItemRect(list.item(1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(clicks, std::vector<int>{1});
    // Down from item 1 moves to item 2 and raises the click as well.
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(clicks, (std::vector<int>{1, 2}));
    EXPECT_EQ(list.ListIndex(), 2);
}

TEST_F(ShellTest, ComboBoxStartsEmptyAndRaisesOnPickAndSet) {
    ComboBox combo;
    for (const char* t : {"一年级识字", "二年级识字"}) combo.AddItem(QString::fromUtf8(t));
    int clicks = 0;
    combo.onClick = [&] { ++clicks; };
    // A combo box starts with no item chosen and empty text, even after items have been added.
    EXPECT_EQ(combo.ListIndex(), -1);
    EXPECT_EQ(combo.Text(), QString());
    combo.SetListIndex(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(combo.Text(), QStringLiteral("二年级识字"));
    combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
    QTest::keyClick(&combo, Qt::Key_Up);  // the user picks with the keyboard
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(combo.ListIndex(), 0);
    // The box offers only its list, with no field for typing.
    EXPECT_FALSE(combo.isEditable());
}

TEST_F(ShellTest, TextBoxKeepsItsMaximumLength) {
    TextBox box;
    // Twelve characters are typed against a limit of 10, and the box keeps the first ten.
    box.SetMaxLength(10);
    testing::TypeText(&box, QStringLiteral("小明小明小明小明小明小明"));
    EXPECT_EQ(box.Text(), QStringLiteral("小明小明小明小明小明"));
    // A limit of 0 removes the limit, and text from SetText is not cut either, so all 200
    // characters stay.
    box.SetMaxLength(0);
    box.SetText(QString(200, QLatin1Char('a')));
    EXPECT_EQ(box.Text().size(), 200);
}

TEST_F(ShellTest, FileDialogKeepsItsFileNameAcrossCancels) {
    CommonDialog cd;
    cd.Filter = QStringLiteral("bmp文件|*.bmp|所有文件|*.*");
    // Each QueueFile sets the fake's answer to the next dialog: nullopt is a cancel and a path is
    // a chosen file.
    dialogs().QueueFile(std::nullopt);
    EXPECT_FALSE(cd.ShowSave());
    EXPECT_EQ(cd.FileName, QString()) << "empty at first, unchanged by a cancel";
    dialogs().QueueFile(QStringLiteral("/tmp/a.bmp"));
    EXPECT_TRUE(cd.ShowSave());
    EXPECT_EQ(cd.FileName, QStringLiteral("/tmp/a.bmp"));
    cd.InitDir = QStringLiteral("/tmp");
    cd.Flags = 4;
    dialogs().QueueFile(std::nullopt);
    EXPECT_FALSE(cd.ShowOpen());
    EXPECT_EQ(cd.FileName, QStringLiteral("/tmp/a.bmp"));
    // shown lists the three dialogs in the order they opened, each with its style (1 for save, 0
    // for open) and the request it was opened with.
    const auto& shown = dialogs().shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].style, 1);  // save
    // The first save dialog opened with no file name.
    EXPECT_EQ(shown[1].request.fileName, QString());
    EXPECT_EQ(shown[2].style, 0);  // open
    EXPECT_EQ(shown[2].request.fileName, QStringLiteral("/tmp/a.bmp")) << "the dialog starts from the last name";
    EXPECT_EQ(shown[2].request.initDir, QStringLiteral("/tmp"));
    EXPECT_EQ(shown[2].request.flags, 4);
    EXPECT_EQ(shown[2].request.filter, QStringLiteral("bmp文件|*.bmp|所有文件|*.*"));
}

TEST_F(ShellTest, TimerTicksOnlyWhileEnabled) {
    // The timer has a 20 ms interval and is created disabled, so nothing ticks until
    // SetEnabled(true).
    Timer timer(20, false);
    int ticks = 0;
    timer.onTimer = [&] { ++ticks; };
    QTest::qWait(80);
    EXPECT_EQ(ticks, 0);
    timer.SetEnabled(true);
    // Waiting for two ticks shows that the timer repeats rather than firing once.
    EXPECT_TRUE(testing::WaitFor([&] { return ticks >= 2; }));
    timer.SetEnabled(false);
    const int stopped = ticks;
    // After disabling, a further 80 ms, four intervals, brings no tick.
    QTest::qWait(80);
    EXPECT_EQ(ticks, stopped);
}

TEST_F(ShellTest, AnimatedPictureStopHoldsTheFrameOnShow) {
    const auto gif = testing::SourceDir() / "tests" / "shell" / "fixtures" / "three_frames.gif";
    AnimatedPicture picture;
    picture.SetFile(QString::fromStdString(gif.string()));
    // Loading a file does not start playback.
    EXPECT_FALSE(picture.Playing());
    picture.Start();
    EXPECT_TRUE(picture.Playing());
    ASSERT_TRUE(testing::WaitFor([&] { return picture.CurrentFrame() > 0; }));
    // Stop keeps the current frame rather than going back to the first one.
    picture.Stop();
    const int held = picture.CurrentFrame();
    QTest::qWait(200);
    EXPECT_FALSE(picture.Playing());
    EXPECT_EQ(picture.CurrentFrame(), held);
    EXPECT_FALSE(picture.pixmap().isNull()) << "the held frame stays on show";
    picture.Start();
    EXPECT_TRUE(picture.Playing());
    // A file that cannot be read throws Failure.
    EXPECT_THROW(picture.SetFile(QStringLiteral("/nonexistent/x.gif")), Failure);
}

// The menu shows one animation six times: one decoding, yet each picture keeps its own pace.
TEST_F(ShellTest, AnimatedPicturesOfOneFileShareTheFramesAndMoveAlone) {
    const QString gif = QString::fromStdString((testing::SourceDir() / "tests" / "shell" / "fixtures" / "three_frames.gif").string());
    AnimatedPicture first;
    AnimatedPicture second;
    first.SetFile(gif);
    second.SetFile(gif);
    // Equal cache keys mean both pictures show one shared pixmap, so the file's frames were
    // decoded once.
    EXPECT_EQ(first.pixmap().cacheKey(), second.pixmap().cacheKey()) << "the same frames decoded twice";
    first.Start();
    ASSERT_TRUE(testing::WaitFor([&] { return first.CurrentFrame() == 1; }));
    // Only first is advancing, so only its pixmap changes, and second stays stopped on frame 0.
    EXPECT_NE(first.pixmap().cacheKey(), second.pixmap().cacheKey());
    EXPECT_FALSE(second.Playing());
    EXPECT_EQ(second.CurrentFrame(), 0);
    // Past the last frame the animation begins again, on the shared first frame.
    ASSERT_TRUE(testing::WaitFor([&] { return first.CurrentFrame() == 2; }));
    ASSERT_TRUE(testing::WaitFor([&] { return first.CurrentFrame() == 0; }));
    EXPECT_EQ(first.pixmap().cacheKey(), second.pixmap().cacheKey());
    EXPECT_EQ(second.CurrentFrame(), 0);
}

TEST_F(ShellTest, CaptureSendsMovesOutsideTheControl) {
    QWidget window;
    window.resize(300, 200);
    Button button(&window, QStringLiteral("上一字"));
    button.setGeometry(10, 10, 70, 25);
    std::vector<QPointF> moves;
    button.onMouseMove = [&](int, double x, double y) { moves.emplace_back(x, y); };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // SetCapture makes the button the mouse grabber, so moves anywhere in the window are sent to
    // it.
    SetCapture(button);
    EXPECT_EQ(QWidget::mouseGrabber(), &button);
    QTest::mouseMove(&window, QPoint(200, 150));
    ASSERT_FALSE(moves.empty());
    // The window point (200, 150) lies 190 and 140 pixels from the button's corner at (10, 10). At
    // 15 twips a pixel that is 2850 and 2100 twips.
    EXPECT_DOUBLE_EQ(moves.back().x(), 190 * 15.0) << "in the button's own twips";
    EXPECT_DOUBLE_EQ(moves.back().y(), 140 * 15.0);
    // After ReleaseCapture no widget holds the grab at all.
    ReleaseCapture();
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(ShellTest, FocusBoxTakesTheFocusButIsNeverSeenNorClicked) {
    QWidget window;
    window.resize(300, 200);
    // A black, filled window makes anything the box draws show up as a non-black pixel.
    QPalette black = window.palette();
    black.setColor(QPalette::Window, Qt::black);
    window.setPalette(black);
    window.setAutoFillBackground(true);
    // A skin may dress text boxes; the focus box shows none of it.
    window.setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 2px solid red; color: blue; }"));
    FocusBox box(&window);
    // These twips place the box at 416, 80 pixels, 41 by 18 pixels in size.
    Place(box, {6240, 1200, 615, 270});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box.setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(box.hasFocus());
    testing::TypeText(&box, QStringLiteral("字"));
    // childAt returns no widget at the box's centre, so the box does not take a click made there.
    EXPECT_EQ(window.childAt(box.geometry().center()), nullptr) << "the mouse reaches the box";
    // Each shot grabs the box's rectangle widened by 2 pixels on every side, so a border would be
    // caught too. Waiting half the flash time between shots catches the caret in both of its
    // phases.
    for (int shot = 0; shot < 3; ++shot) {  // the caret blinks
        const QImage picture = window.grab(box.geometry().adjusted(-2, -2, 2, 2)).toImage();
        int seen = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) seen += picture.pixel(x, y) != qRgb(0, 0, 0);
        }
        EXPECT_EQ(seen, 0) << "shot " << shot;
        QTest::qWait(QApplication::cursorFlashTime() / 2 + 20);
    }
}

TEST_F(ShellTest, HandCursorAndFonts) {
    const QCursor& hand = HandCursor();
    EXPECT_EQ(hand.hotSpot(), QPoint(6, 2));
    EXPECT_EQ(hand.pixmap().size(), QSize(32, 32));
    // Monochrome: black, white and see-through only.
    const QImage picture = hand.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb p = picture.pixel(x, y);
            EXPECT_TRUE(qAlpha(p) == 0 || p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255)) << x << ", " << y;
        }
    }
    struct Case { const char* windowsName; const char* family; };
    // Each case maps a font name the program asks for to the family that must be found in its
    // place; the true argument asks for bold, as the check confirms.
    for (const Case c : {Case{"楷体_GB2312", "AR PL KaitiM GB"}, Case{"宋体", "AR PL SungtiL GB"}}) {
        const QFont font = ProgramFont(QString::fromUtf8(c.windowsName), 15.75, true);
        EXPECT_EQ(QFontInfo(font).family(), QString::fromUtf8(c.family)) << c.windowsName;
        EXPECT_TRUE(font.bold());
    }
}

TEST_F(ShellTest, PlacesInTwipsInsideABorder) {
    PictureBox plain, bordered;
    bordered.SetBorder(true);
    // An 800 by 600 picture makes the bordered box 802 by 602, one pixel of border on each side,
    // which is 12030 by 9030 twips.
    bordered.SetPicture(QImage(800, 600, QImage::Format_RGB32));
    EXPECT_EQ(bordered.size(), QSize(802, 602)) << "12030 × 9030 twips";
    Label onPlain(&plain, QStringLiteral("欢迎")), onBordered(&bordered, QStringLiteral("欢迎"));
    Place(onPlain, {120, 120, 690, 315});
    Place(onBordered, {120, 120, 690, 315});
    // 120 twips is 8 pixels and 690 by 315 twips is 46 by 21 pixels. Inside the border the same
    // place lands one pixel further in, at 9, 9.
    EXPECT_EQ(onPlain.geometry(), QRect(8, 8, 46, 21));
    EXPECT_EQ(onBordered.geometry(), QRect(9, 9, 46, 21));
    // With true as its third argument the label is placed 6 pixels wide (90 twips), yet it ends up
    // wider after the long caption, so it grows to fit its text.
    Label grows(&plain, QString(), true);
    Place(grows, {0, 0, 90, 180});
    grows.SetCaption(QStringLiteral("关闭背景音乐关闭背景音乐"));
    EXPECT_GT(grows.width(), 6);
    EXPECT_EQ(grows.Caption(), QStringLiteral("关闭背景音乐关闭背景音乐"));
}

}  // namespace
}  // namespace kiwaro::shell
