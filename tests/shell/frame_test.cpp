/*
 * Tests the program's main window and the frame helpers around it. CentrePanel places the 800 by
 * 600 panel, in twips, on a given screen size or on the window's own screen. Trap shows a Failure
 * in a message box and stops the work. HoverMove gives a button the focus and the mouse capture
 * while the pointer is on it, and gives the focus to the focus box and releases the capture when
 * it leaves. HoverTest builds a live window whose buttons call HoverMove from their move handlers,
 * so its tests move the real pointer. The last test checks that a freshly shown window ignores
 * clicks for the double-click interval.
 */
#include <QScreen>
#include <QStyleHints>
#include <QWindow>

#include "platform/failure/failure.h"
#include "qt_app.h"
#include "shell/frame.h"
#include "shell/toolkit/controls.h"
#include "shell/window.h"

namespace kiwaro::shell {
namespace {

using testing::ShellTest;

TEST_F(ShellTest, CentrePanelUsesThePanelsSizeWithoutRoundingOrClamping) {
    // left and top are the panel's expected position in twips: the screen's size times 15, less
    // the panel's 12000 by 9000 (12030 by 9030 with a single border), halved. 1920 by 1080 gives
    // (28800 - 12000) / 2 = 8400 and (16200 - 9000) / 2 = 3600, and a width of 1367 gives 4252.5,
    // kept as a fraction.
    struct Case { QSize screen; Window::PanelBorder border; double left, top; };
    const std::vector<Case> cases = {
        {{1920, 1080}, Window::PanelBorder::None, 8400, 3600},      // black margin around
        {{800, 600}, Window::PanelBorder::None, 0, 0},
        {{640, 480}, Window::PanelBorder::None, -1200, -900},       // overhangs equally
        {{1367, 769}, Window::PanelBorder::None, 4252.5, 1267.5},   // half twips kept
        {{1920, 1080}, Window::PanelBorder::Single, 8385, 3585},    // 12030 × 9030
    };
    for (const Case& c : cases) {
        Window window(QStringLiteral("Kiwaro"), QImage(), c.border);
        CentrePanel(window, c.screen);
        EXPECT_DOUBLE_EQ(window.Pic().LeftTwips(), c.left) << c.screen.width();
        EXPECT_DOUBLE_EQ(window.Pic().TopTwips(), c.top) << c.screen.width();
        // Pixels are rounded from the twips only when the panel is placed: 4252.5 / 15 = 283.5,
        // which lround makes 284.
        EXPECT_EQ(window.Pic().pos().x(), std::lround(c.left / 15));
        EXPECT_EQ(window.Pic().pos().y(), std::lround(c.top / 15));
    }
}

TEST_F(ShellTest, CentrePanelReadsTheWindowsScreen) {
    Window window(QStringLiteral("Kiwaro"), QImage());
    CentrePanel(window);
    const QSize screen = window.screen()->geometry().size();
    // This is the same formula applied to the screen the window is on.
    EXPECT_DOUBLE_EQ(window.Pic().LeftTwips(), (screen.width() * 15.0 - 12000) / 2);
    EXPECT_DOUBLE_EQ(window.Pic().TopTwips(), (screen.height() * 15.0 - 9000) / 2);
}

TEST_F(ShellTest, FrameIsBorderlessBlackWithIconAndCaption) {
    Window window(QStringLiteral("Kiwaro→一年级识字"), QImage());
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kiwaro→一年级识字"));
    EXPECT_FALSE(window.windowIcon().isNull());
    // A window made with an empty image still has the 800 by 600 panel.
    EXPECT_EQ(window.Pic().size(), QSize(800, 600));
}

TEST_F(ShellTest, TrapShowsTheFirstFailureAndSkipsTheRest) {
    std::vector<int> ran;
    // The throw ends the lambda before its second push, so only 1 is recorded.
    const bool completed = Trap([&] {
        ran.push_back(1);
        throw Failure(QStringLiteral("文件 a 不存在"));
        ran.push_back(2);
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(ran, std::vector<int>{1});
    ASSERT_EQ(dialogs().shown().size(), 1u);
    // The message text is the failure's text under a fixed first line and a blank line.
    EXPECT_EQ(dialogs().shown()[0].text, QStringLiteral("系统发现错误\r\n\r\n文件 a 不存在"));
    // Work that finishes returns true and shows nothing more.
    EXPECT_TRUE(Trap([&] { ran.push_back(3); }));
    EXPECT_EQ(dialogs().shown().size(), 1u);
}

// A window with two hover buttons side by side and a focus box, as the lesson windows have.
class HoverTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        window = std::make_unique<Window>(QStringLiteral("Kiwaro"), QImage());
        // The focus box is a TextBox made with false. Leaving a button sends the focus to it.
        focusBox = new TextBox(&window->Pic(), false);
        Place(*focusBox, {6720, 7080, 615, 270});
        for (int i = 0; i < 2; ++i) {
            buttons[i] = new Button(&window->Pic(), QStringLiteral("按钮"));
            // Button 0 spans 720 to 1770 twips and button 1 starts at 1770, so they share an edge.
            // At 15 twips a pixel that is 48 to 118 and 118 to 188 pixels.
            Place(*buttons[i], {720.0 + 1050 * i, 8400, 1050, 375});  // touching neighbours
            buttons[i]->onGotFocus = [this, i] { focusEvents.push_back(i); };
            buttons[i]->onMouseMove = [this, i](int, double x, double y) {
                HoverMove(*buttons[i], *focusBox, nullptr, x, y);
            };
        }
        // The panel comes first in the focus order, so the panel, not a button, holds the focus
        // when the window opens.
        window->SetFocusOrder({&window->Pic(), focusBox, buttons[0], buttons[1]});
        window->resize(800, 600);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        MoveTo(QPoint(1, 1));  // the pointer starts away from the buttons
    }
    void TearDown() override {
        // The capture is released before the window and its buttons are destroyed, so no grab from
        // one test is left for the next.
        ReleaseCapture();
        window.reset();
        ShellTest::TearDown();
    }
    // Moves the pointer to a point of the panel.
    void MoveTo(QPoint panelPixel) { QTest::mouseMove(window.get(), window->Pic().mapTo(window.get(), panelPixel)); }

    std::unique_ptr<Window> window;
    TextBox* focusBox = nullptr;
    Button* buttons[2] = {};
    std::vector<int> focusEvents;
};

TEST_F(HoverTest, NoButtonHoldsTheFocusAtOpening) {
    EXPECT_EQ(window->focusWidget(), &window->Pic());
    EXPECT_TRUE(focusEvents.empty());
}

TEST_F(HoverTest, EnteringPlaysTheFocusEventOnceAndLeavingGivesFocusToTheBox) {
    const QRect b = buttons[0]->geometry();
    MoveTo(b.center());
    EXPECT_EQ(focusEvents, std::vector<int>{0});
    EXPECT_TRUE(buttons[0]->hasFocus());
    EXPECT_EQ(QWidget::mouseGrabber(), buttons[0]);
    MoveTo(b.center() + QPoint(3, 2));  // moving within repeats nothing
    MoveTo(b.topLeft() + QPoint(1, 1));
    EXPECT_EQ(focusEvents, std::vector<int>{0});
    MoveTo(QPoint(b.center().x(), b.top() - 30));  // outside: the capture brings the move here
    EXPECT_TRUE(focusBox->hasFocus());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    MoveTo(b.center());  // a new entry plays it again
    EXPECT_EQ(focusEvents, (std::vector<int>{0, 0}));
}

TEST_F(HoverTest, BothEdgesCountAsInside) {
    // Positions are in the button's own twips, as onMouseMove gives them. Both 0 and the full
    // width or height count as inside, while one twip further out does not.
    const double w = WidthTwips(*buttons[0]), h = HeightTwips(*buttons[0]);
    struct Case { double x, y; bool inside; };
    for (const Case c : {Case{0, 0, true}, Case{w, h, true}, Case{w, 0, true}, Case{0, h, true},
                         Case{w + 1, 10, false}, Case{10, h + 1, false}, Case{-1, 10, false}, Case{10, -1, false}}) {
        // Each case starts with the focus on the box, so a case inside has to move the focus to
        // the button.
        focusBox->setFocus();
        HoverMove(*buttons[0], *focusBox, nullptr, c.x, c.y);
        EXPECT_EQ(buttons[0]->hasFocus(), c.inside) << c.x << ", " << c.y;
        EXPECT_EQ(QWidget::mouseGrabber() == buttons[0], c.inside) << c.x << ", " << c.y;
        // Releasing after each case lets the next one start with no grabber.
        ReleaseCapture();
    }
}

TEST_F(HoverTest, MovingStraightOntoTheNeighbourLeavesTheFirstThenEntersTheNext) {
    MoveTo(buttons[0]->geometry().center());
    // Past the shared edge: the first button (holding the capture) sees it outside and lets go;
    // the next move reaches the neighbour.
    MoveTo(buttons[1]->geometry().center());
    EXPECT_TRUE(focusBox->hasFocus());
    // This second move, made after the capture is gone, is the one that enters button 1.
    MoveTo(buttons[1]->geometry().center() + QPoint(1, 0));
    EXPECT_EQ(focusEvents, (std::vector<int>{0, 1}));
    EXPECT_TRUE(buttons[1]->hasFocus());
}

TEST_F(HoverTest, LeavingStopsThePairedPicture) {
    AnimatedPicture picture(&window->Pic());
    picture.SetFile(QString::fromStdString(
        (testing::SourceDir() / "tests" / "shell" / "fixtures" / "three_frames.gif").string()));
    // Passing the picture to HoverMove ties it to the button: the focus event starts it and
    // leaving the button stops it.
    buttons[0]->onGotFocus = [&] { picture.Start(); };
    buttons[0]->onMouseMove = [&](int, double x, double y) { HoverMove(*buttons[0], *focusBox, &picture, x, y); };
    MoveTo(buttons[0]->geometry().center());
    EXPECT_TRUE(picture.Playing());
    // (5, 5) is outside button 0, whose left edge is at 48 pixels.
    MoveTo(QPoint(5, 5));
    EXPECT_FALSE(picture.Playing());
}

TEST_F(HoverTest, FocusFromTheKeyboardPlaysTheFocusEventToo) {
    focusBox->setFocus();
    // Tab from the focus box reaches button 0, the next in the focus order, and the focus event
    // runs without any mouse move.
    QTest::keyClick(focusBox, Qt::Key_Tab);
    EXPECT_EQ(focusEvents, std::vector<int>{0});
}

// The desktop's double-click interval, set for one test and put back after it.
class DoubleClickInterval {
public:
    // Saves the desktop's interval when constructed and sets it back when destroyed, however the
    // test ends.
    DoubleClickInterval() : saved_(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {}
    ~DoubleClickInterval() { Set(saved_); }
    void Set(int ms) { QGuiApplication::styleHints()->setMouseDoubleClickInterval(ms); }

private:
    int saved_;
};

TEST_F(ShellTest, FreshlyShownWindowIgnoresPressesForTheDoubleClickInterval) {
    DoubleClickInterval interval;
    Window window(QStringLiteral("Kiwaro"), QImage());
    // The button is made with the panel as its parent, so the window owns and deletes it.
    auto* button = new Button(&window.Pic(), QStringLiteral("退出软件"));
    // These twips place the button at 488, 544 pixels, 70 by 25 pixels in size.
    Place(*button, {7320, 8160, 1050, 375});
    int clicks = 0;
    button->onClick = [&] { ++clicks; };
    window.resize(800, 600);
    QWindow* screenWindow = nullptr;
    const QPoint at = button->geometry().center();
    // Presses reach the window as the desktop sends them: through its toplevel window.
    const auto press = [&] { QTest::mousePress(screenWindow, Qt::LeftButton, {}, at); };
    const auto release = [&] { QTest::mouseRelease(screenWindow, Qt::LeftButton, {}, at); };
    const auto show = [&] {
        interval.Set(60000);  // far longer than any pause of a loaded machine
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The toplevel window's handle is taken after each show, because the presses are sent to
        // it.
        screenWindow = window.windowHandle();
    };

    show();
    press();
    release();
    EXPECT_EQ(clicks, 0) << "the second click of a double click acted on the new window";

    // Pressed during the interval, released after it: the whole click is ignored.
    press();
    // Shrinking the interval to 1 ms and waiting 10 ms puts the release well after the interval,
    // while the press fell inside it.
    interval.Set(1);
    QTest::qWait(10);
    QTest::mouseMove(screenWindow, at + QPoint(1, 0));
    release();
    EXPECT_EQ(clicks, 0);

    press();
    release();
    EXPECT_EQ(clicks, 1) << "a click after the interval does nothing";

    // Shown again, the window ignores presses again.
    window.hide();
    // show sets the long interval again before showing the window.
    show();
    press();
    release();
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace kiwaro::shell
