// The movie widget rendered offscreen: pixels of frames chosen by a test clock, and the sounds
// it sends to the mixer on the null output.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/flashplayer/clock.h"
#include "platform/flashplayer/flashplayer.h"
#include "platform/flashplayer/movie_sounds.h"
#include "platform/resources/resources.h"
#include "platform/swf/shape_builder.h"
#include "platform/swf/swf.h"
#include "sound/virtual_time.h"

namespace kiwaro::flashplayer {
namespace {

using swf::Rgba;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kGreen{0, 160, 0, 255};
constexpr Rgba kBlack{0, 0, 0, 255};
const QColor kYellow(255, 255, 0);  // the left half of the parent's picture
const QColor kCyan(0, 255, 255);    // its right half

QApplication& App() {
    static int argc = 1;
    static char name[] = "flashplayer_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qApp ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
    return *app;
}

// The panel the player sits on: a picture of two colours, so transparency shows.
class Panel : public QWidget {
public:
    explicit Panel(QSize size) { resize(size); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(0, 0, width() / 2, height(), kYellow);
        p.fillRect(width() / 2, 0, width() - width() / 2, height(), kCyan);
    }
};

std::int32_t Tw(double px) { return static_cast<std::int32_t>(std::lround(px * 20)); }

swf::DefineShape Box(std::uint16_t id, QRectF px, Rgba color) {
    swf::ShapeBuilder b;
    auto fill = b.AddFill(color);
    b.SetStyle(0, fill, 0);
    const swf::Point corners[] = {{Tw(px.left()), Tw(px.top())},
                                  {Tw(px.right()), Tw(px.top())},
                                  {Tw(px.right()), Tw(px.bottom())},
                                  {Tw(px.left()), Tw(px.bottom())}};
    b.Polygon(corners);
    return b.Build(id);
}

swf::PlaceObject2 Put(std::uint16_t depth, std::uint16_t character, std::optional<swf::Matrix> matrix = {}) {
    swf::PlaceObject2 p;
    p.depth = depth;
    p.character_id = character;
    p.matrix = matrix;
    return p;
}

swf::PlaceObject2 Turn(std::uint16_t depth, double degrees, std::int32_t x, std::int32_t y) {
    swf::PlaceObject2 p;
    p.depth = depth;
    p.move = true;
    p.matrix = swf::Matrix::RotateScale(degrees, 1.0, x, y);
    return p;
}

// A stage of 100 x 100 pixels at 12 frames a second.
swf::Movie Stage(std::vector<swf::Tag> tags, std::uint16_t frames = 1) {
    swf::Movie m;
    m.frame_size = {0, Tw(100), 0, Tw(100)};
    m.frame_count = frames;
    m.tags = std::move(tags);
    return m;
}

bool Near(QColor a, QColor b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor Qc(Rgba c) { return QColor(c.r, c.g, c.b); }

class FlashPlayerTest : public testing::VirtualTime {
protected:
    void SetUp() override {
        App();
        testing::VirtualTime::SetUp();
        ASSERT_TRUE(dir_.isValid());
        InstallClock([this] { return now_; });
    }
    void TearDown() override {
        InstallClock({});
        testing::VirtualTime::TearDown();
    }

    QString Save(const swf::Movie& movie, const QString& name = QStringLiteral("movie.swf"), bool compressed = true) {
        QString path = dir_.filePath(name);
        auto bytes = swf::Write(movie, compressed);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }

    // A panel with a player covering it, showing `movie` from the current time.
    struct View {
        std::unique_ptr<Panel> panel;
        FlashPlayer* player;
    };
    View Show(const QString& path, QSize size = {100, 100}) {
        now_ = 0;
        View v{std::make_unique<Panel>(size), nullptr};
        v.player = new FlashPlayer(v.panel.get());
        v.player->setGeometry(0, 0, size.width(), size.height());
        v.player->SetMovie(path);
        return v;
    }

    // The player's frame timer ticks once, at the test clock's time, as it does on screen.
    static void Tick(FlashPlayer& player) {
        auto* timer = player.findChild<QTimer*>();
        ASSERT_NE(timer, nullptr);
        if (!timer->isActive()) return;
        QTimerEvent tick(timer->timerId());
        QCoreApplication::sendEvent(timer, &tick);
    }

    // The picture once the timer has ticked at the time `ticks` frames after now's origin
    // (12 frames a second).
    QImage At(View& v, int ticks) {
        now_ = static_cast<std::int64_t>(std::ceil(ticks * 1000.0 / 12.0));
        Tick(*v.player);
        return v.panel->grab().toImage();
    }

    QTemporaryDir dir_;
    std::int64_t now_ = 0;
};

TEST_F(FlashPlayerTest, FilledSquareAtItsPlaceAndColour) {
    auto v = Show(Save(Stage({Box(1, {20, 20, 40, 40}, kRed), Put(1, 1), swf::ShowFrame{}})));
    QImage img = At(v, 0);
    EXPECT_TRUE(Near(img.pixelColor(21, 21), Qc(kRed)));
    EXPECT_TRUE(Near(img.pixelColor(58, 58), Qc(kRed)));
    EXPECT_TRUE(Near(img.pixelColor(18, 30), kYellow));
    EXPECT_TRUE(Near(img.pixelColor(61, 30), kCyan));
    EXPECT_TRUE(Near(img.pixelColor(30, 61), kYellow));
}

TEST_F(FlashPlayerTest, CurvedEdgeBulgesPastItsChord) {
    swf::ShapeBuilder b;
    b.SetStyle(0, b.AddFill(kBlue), 0);
    b.MoveTo(Tw(20), Tw(80));
    b.LineTo(Tw(80), Tw(80));
    b.CurveTo(Tw(80), Tw(20), Tw(20), Tw(20));
    b.LineTo(Tw(20), Tw(80));
    auto v = Show(Save(Stage({b.Build(1), Put(1, 1), swf::ShowFrame{}})));
    QImage img = At(v, 0);
    EXPECT_TRUE(Near(img.pixelColor(40, 60), Qc(kBlue)));
    EXPECT_TRUE(Near(img.pixelColor(62, 38), Qc(kBlue)));  // beyond the straight chord, inside the curve
    EXPECT_TRUE(Near(img.pixelColor(75, 25), kCyan));      // beyond the curve
}

TEST_F(FlashPlayerTest, EdgesWithFillsOnBothSidesMakeTwoAreasWithoutASeam) {
    swf::ShapeBuilder b;
    auto red = b.AddFill(kRed);
    auto blue = b.AddFill(kBlue);
    b.SetStyle(0, red, 0);
    b.MoveTo(Tw(50), Tw(70));
    b.LineTo(Tw(20), Tw(70));
    b.LineTo(Tw(20), Tw(30));
    b.LineTo(Tw(50), Tw(30));
    b.SetStyle(blue, red, 0);  // the shared edge, going down: red on its right, blue on its left
    b.LineTo(Tw(50), Tw(70));
    b.SetStyle(0, blue, 0);
    b.MoveTo(Tw(50), Tw(30));
    b.LineTo(Tw(80), Tw(30));
    b.LineTo(Tw(80), Tw(70));
    b.LineTo(Tw(50), Tw(70));
    auto v = Show(Save(Stage({b.Build(1), Put(1, 1), swf::ShowFrame{}})));
    QImage img = At(v, 0);
    EXPECT_TRUE(Near(img.pixelColor(35, 50), Qc(kRed)));
    EXPECT_TRUE(Near(img.pixelColor(49, 50), Qc(kRed)));
    EXPECT_TRUE(Near(img.pixelColor(50, 50), Qc(kBlue)));
    EXPECT_TRUE(Near(img.pixelColor(65, 50), Qc(kBlue)));
    EXPECT_TRUE(Near(img.pixelColor(10, 50), kYellow));
    EXPECT_TRUE(Near(img.pixelColor(90, 50), kCyan));
}

TEST_F(FlashPlayerTest, ShowAllKeepsTheWholeStageCentredInWideAndTallWidgets) {
    // The stage outlined by a green frame 5 px wide, a red square at 20..60.
    swf::ShapeBuilder frame;
    frame.SetStyle(0, frame.AddFill(kGreen), 0);
    const swf::Point outer[] = {{0, 0}, {Tw(100), 0}, {Tw(100), Tw(100)}, {0, Tw(100)}};
    const swf::Point inner[] = {{Tw(5), Tw(5)}, {Tw(95), Tw(5)}, {Tw(95), Tw(95)}, {Tw(5), Tw(95)}};
    frame.Polygon(outer);
    frame.Polygon(inner);  // even-odd: the inner square is a hole
    QString path = Save(Stage({frame.Build(1), Box(2, {20, 20, 40, 40}, kRed), Put(1, 1), Put(2, 2), swf::ShowFrame{}}));
    struct Case {
        QSize size;
        QPoint origin;  // where the stage's corner lands
        double scale;
    };
    const Case cases[] = {{{200, 100}, {50, 0}, 1.0}, {{100, 200}, {0, 50}, 1.0}, {{300, 200}, {50, 0}, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        auto v = Show(path, c.size);
        QImage img = At(v, 0);
        auto stage = [&](double x, double y) {
            return img.pixelColor(QPoint(c.origin.x() + static_cast<int>(x * c.scale), c.origin.y() + static_cast<int>(y * c.scale)));
        };
        EXPECT_TRUE(Near(stage(2, 50), Qc(kGreen)));
        EXPECT_TRUE(Near(stage(97, 50), Qc(kGreen)));
        EXPECT_TRUE(Near(stage(50, 2), Qc(kGreen)));
        EXPECT_TRUE(Near(stage(50, 97), Qc(kGreen)));
        EXPECT_TRUE(Near(stage(40, 40), Qc(kRed)));
        EXPECT_FALSE(Near(stage(70, 70), Qc(kRed)));
        // The bands beside the stage are empty: the panel shows there.
        QPoint before = c.origin.x() > 0 ? QPoint(c.origin.x() - 3, 10) : QPoint(10, c.origin.y() - 3);
        EXPECT_TRUE(Near(img.pixelColor(before), before.x() < c.size.width() / 2 ? kYellow : kCyan));
        QPoint after = c.origin.x() > 0 ? QPoint(c.size.width() - 3, 10) : QPoint(10, c.size.height() - 3);
        EXPECT_TRUE(Near(img.pixelColor(after), after.x() < c.size.width() / 2 ? kYellow : kCyan));
    }
}

TEST_F(FlashPlayerTest, ClipLayerShowsItsLayersOnlyInsideTheMask) {
    swf::PlaceObject2 mask = Put(1, 1);
    mask.clip_depth = 2;
    auto v = Show(Save(Stage({Box(1, {0, 0, 50, 100}, kGreen), Box(2, {10, 10, 80, 40}, kRed),
                              Box(3, {10, 60, 80, 30}, kBlue), mask, Put(2, 2), Put(3, 3), swf::ShowFrame{}})));
    QImage img = At(v, 0);
    EXPECT_TRUE(Near(img.pixelColor(30, 30), Qc(kRed)));  // inside the mask
    EXPECT_TRUE(Near(img.pixelColor(70, 30), kCyan));     // the red square outside the mask is hidden
    EXPECT_TRUE(Near(img.pixelColor(30, 50), kYellow));   // the mask itself is never drawn
    EXPECT_TRUE(Near(img.pixelColor(30, 75), Qc(kBlue))); // depth 3 lies above the mask's reach
    EXPECT_TRUE(Near(img.pixelColor(70, 75), Qc(kBlue)));
}

TEST_F(FlashPlayerTest, ColourTransformsTintAndFade) {
    swf::ColorTransform half;
    half.has_mult = true;
    half.mult_a = 128;
    swf::ColorTransform yellowing;
    yellowing.has_add = true;
    yellowing.add_g = 255;
    swf::PlaceObject2 faded = Put(1, 1);
    faded.color_transform = half;
    swf::PlaceObject2 tinted = Put(2, 2);
    tinted.color_transform = yellowing;
    auto v = Show(Save(Stage({Box(1, {60, 10, 30, 30}, kRed), Box(2, {60, 60, 30, 30}, kRed), faded, tinted,
                              swf::ShowFrame{}})));
    QImage img = At(v, 0);
    EXPECT_TRUE(Near(img.pixelColor(75, 25), QColor(128, 128, 128), 4));  // half red over cyan
    EXPECT_TRUE(Near(img.pixelColor(75, 75), QColor(255, 255, 0)));
}

TEST_F(FlashPlayerTest, LinesHaveRoundCaps) {
    swf::ShapeBuilder b;
    b.SetStyle(0, 0, b.AddLine(Tw(10), kBlack));
    b.MoveTo(Tw(30), Tw(50));
    b.LineTo(Tw(70), Tw(50));
    auto v = Show(Save(Stage({b.Build(1), Put(1, 1), swf::ShowFrame{}})));
    QImage img = At(v, 0);
    EXPECT_TRUE(Near(img.pixelColor(40, 47), Qc(kBlack)));
    EXPECT_TRUE(Near(img.pixelColor(26, 50), Qc(kBlack)));  // the cap reaches past the end point
    EXPECT_TRUE(Near(img.pixelColor(25, 45), kYellow));     // but a square cap would cover this corner
    EXPECT_TRUE(Near(img.pixelColor(40, 57), kYellow));
}

// A sprite turning a bar a quarter turn each frame, placed at the stage's centre.
swf::Movie Pinwheel() {
    swf::DefineSprite sprite;
    sprite.id = 2;
    sprite.frame_count = 2;
    sprite.tags = {Put(1, 1), swf::ShowFrame{}, Turn(1, 90, 0, 0), swf::ShowFrame{}};
    return Stage({Box(1, {0, -5, 40, 10}, kBlue), sprite, Put(1, 2, swf::Matrix::Translate(Tw(50), Tw(50))),
                  swf::ShowFrame{}});
}

TEST_F(FlashPlayerTest, SpriteRunsItsOwnTimelineWhileTheMainOneStands) {
    auto v = Show(Save(Pinwheel()));
    for (int tick : {0, 1, 2, 3, 10, 11}) {
        SCOPED_TRACE(tick);
        QImage img = At(v, tick);
        bool across = tick % 2 == 0;
        EXPECT_EQ(Near(img.pixelColor(80, 50), Qc(kBlue)), across);
        EXPECT_EQ(Near(img.pixelColor(50, 80), Qc(kBlue)), !across);
    }
}

// Frame 1: red square; frame 2: the square becomes blue; frame 3: nothing new. A green marker
// placed in frame 1 stays throughout.
swf::Movie ThreeFrames() {
    swf::PlaceObject2 recolour;
    recolour.depth = 1;
    recolour.move = true;
    recolour.character_id = 2;
    return Stage({Box(1, {10, 10, 30, 30}, kRed), Box(2, {10, 10, 30, 30}, kBlue), Box(3, {70, 70, 20, 20}, kGreen),
                  Put(1, 1), Put(5, 3), swf::ShowFrame{}, recolour, swf::ShowFrame{}, swf::ShowFrame{}},
                 3);
}

TEST_F(FlashPlayerTest, MainTimelineLoopsBackToFrameOne) {
    auto v = Show(Save(ThreeFrames()));
    const Rgba expected[] = {kRed, kBlue, kBlue, kRed, kBlue, kBlue, kRed};
    for (int tick = 0; tick < 7; ++tick) {
        SCOPED_TRACE(tick);
        QImage img = At(v, tick);
        EXPECT_TRUE(Near(img.pixelColor(25, 25), Qc(expected[tick])));
        EXPECT_TRUE(Near(img.pixelColor(80, 80), Qc(kGreen)));
    }
}

TEST_F(FlashPlayerTest, SlowPaintingSkipsFramesInsteadOfSlowingTheMovie) {
    auto v = Show(Save(ThreeFrames()));
    EXPECT_TRUE(Near(At(v, 0).pixelColor(25, 25), Qc(kRed)));
    // Nothing painted for four frames: the next picture is the one due now, frame 2 of the loop.
    EXPECT_TRUE(Near(At(v, 4).pixelColor(25, 25), Qc(kBlue)));
    EXPECT_TRUE(Near(At(v, 6).pixelColor(25, 25), Qc(kRed)));
}

TEST_F(FlashPlayerTest, PaintingAloneNeverMovesTheMovie) {
    auto v = Show(Save(ThreeFrames()));
    now_ = 1000;  // frames are due, but the timer has not ticked
    EXPECT_TRUE(Near(v.panel->grab().toImage().pixelColor(25, 25), Qc(kRed)));
    EXPECT_TRUE(Near(At(v, 1).pixelColor(25, 25), Qc(kBlue)));
}

// A widget on top of part of the movie that repaints on its own, as the pinwheel does.
class Overlap : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(10, 10, 5, 5), Qt::black); }
};

TEST_F(FlashPlayerTest, RepaintsOfAnOverlappingWidgetLeaveTheNewFrameToTheWholeMovie) {
    auto v = Show(Save(ThreeFrames()));
    auto* overlap = new Overlap(v.panel.get());
    overlap->setGeometry(50, 50, 50, 50);  // over the green marker, clear of the square
    v.panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.panel.get()));
    const auto onScreen = [&] {
        QCoreApplication::processEvents();
        return v.panel->screen()->grabWindow(v.panel->winId()).toImage();
    };
    ASSERT_TRUE(Near(onScreen().pixelColor(25, 25), Qc(kRed)));
    // Frame 2 falls due; the overlapping widget repaints (the movie beneath it with it) before
    // the movie's timer ticks.
    now_ = 84;
    overlap->repaint();
    Tick(*v.player);
    const QImage shown = onScreen();
    EXPECT_TRUE(Near(shown.pixelColor(25, 25), Qc(kBlue))) << "the square outside the overlap kept frame 1";
    EXPECT_TRUE(Near(shown.pixelColor(80, 80), Qc(kGreen)));
}

// A shown player draws a new movie's first frame on a thread of its own while the window goes
// on; what reaches the screen is the frame the player would have drawn itself, however the
// drawing and the window's paint meet, and a movie replaced before it was shown leaves nothing.
TEST_F(FlashPlayerTest, AShownPlayerShowsEachNewMovieExactlyAsWhenItDrawsTheFrameItself) {
    swf::ShapeBuilder curve;
    curve.SetStyle(0, curve.AddFill(kBlue), curve.AddLine(Tw(3), kBlack));
    curve.MoveTo(Tw(10), Tw(90));
    curve.LineTo(Tw(60), Tw(90));
    curve.CurveTo(Tw(60), Tw(40), Tw(10), Tw(40));
    curve.LineTo(Tw(10), Tw(90));
    swf::PlaceObject2 mask = Put(3, 3);
    mask.clip_depth = 4;
    const QString rich = Save(Stage({curve.Build(1), Box(2, {40, 10, 50, 50}, kRed), Box(3, {0, 0, 70, 100}, kGreen),
                                     Box(4, {50, 50, 40, 40}, kGreen), Put(1, 1), Put(2, 2), mask, Put(4, 4),
                                     swf::ShowFrame{}}),
                              QStringLiteral("rich.swf"));
    const QString three = Save(ThreeFrames(), QStringLiteral("three.swf"));
    // What the player draws when it is painted without having been shown.
    const auto drawnAtPaint = [&](const QString& path, int ticks) {
        auto v = Show(path);
        return At(v, ticks);
    };
    const QImage richFrame = drawnAtPaint(rich, 0), threeFrame = drawnAtPaint(three, 0);
    const QImage threeLater = drawnAtPaint(three, 1), empty = drawnAtPaint(dir_.path(), 0);
    ASSERT_NE(richFrame, threeFrame);

    auto v = Show(three);
    v.panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.panel.get()));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        now_ = 0;
        v.player->SetMovie(rich);
        // Sometimes the window paints at once, sometimes only after the drawing is done.
        if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(v.panel->grab().toImage(), richFrame);
        v.player->SetMovie(three);
        EXPECT_EQ(At(v, 0), threeFrame);
        EXPECT_EQ(At(v, 1), threeLater);
        // Replaced before any paint: only the last movie shows.
        v.player->SetMovie(rich);
        v.player->SetMovie(three);
        EXPECT_EQ(At(v, 0), threeFrame);
        v.player->SetMovie(rich);
        v.player->SetMovie(dir_.path());
        EXPECT_EQ(At(v, 0), empty);
    }
    // A player that goes while its frame is being drawn.
    v.player->SetMovie(rich);
    v.panel.reset();
}

// Only the parts of the widget that the old and the new frame paint are repainted; the screen
// shows exactly the new frame all the same: nothing of the old movie stays, wide round-capped
// lines, hairlines and turning sprites included.
TEST_F(FlashPlayerTest, RepaintingWhereTheFramesPaintLeavesTheScreenAsAWholeRepaint) {
    swf::ShapeBuilder wide;
    wide.SetStyle(0, 0, wide.AddLine(Tw(12), kBlack));
    wide.MoveTo(Tw(20), Tw(50));
    wide.LineTo(Tw(80), Tw(50));
    swf::ShapeBuilder hair;
    hair.SetStyle(0, 0, hair.AddLine(0, kBlue));
    hair.MoveTo(Tw(10), Tw(95));
    hair.LineTo(Tw(90), Tw(95));
    const QString paths[] = {
        Save(Stage({Box(1, {5, 5, 30, 30}, kRed), Put(1, 1), swf::ShowFrame{}}), QStringLiteral("left.swf")),
        Save(Stage({Box(1, {65, 65, 30, 30}, kGreen), Put(1, 1), swf::ShowFrame{}}), QStringLiteral("right.swf")),
        Save(Stage({wide.Build(1), hair.Build(2), Put(1, 1), Put(2, 2), swf::ShowFrame{}}), QStringLiteral("lines.swf")),
        Save(Pinwheel(), QStringLiteral("pinwheel.swf")),
        Save(ThreeFrames(), QStringLiteral("three.swf")),
        dir_.path(),
    };
    const auto whole = [&](const QString& path, int ticks) {
        auto v = Show(path, {150, 100});
        return At(v, ticks).convertToFormat(QImage::Format_RGB32);
    };
    auto v = Show(paths[0], {150, 100});
    v.panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.panel.get()));
    const auto onScreen = [&] {
        QCoreApplication::processEvents();
        return v.panel->screen()->grabWindow(v.panel->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (int round = 0; round < 2; ++round) {
        for (const QString& path : paths) {
            SCOPED_TRACE(path.toStdString());
            now_ = 0;
            v.player->SetMovie(path);
            EXPECT_EQ(onScreen(), whole(path, 0));
            for (int tick = 1; tick <= 3; ++tick) {
                now_ = static_cast<std::int64_t>(std::ceil(tick * 1000.0 / 12.0));
                Tick(*v.player);
                EXPECT_EQ(onScreen(), whole(path, tick)) << "tick " << tick;
            }
        }
    }
}

TEST_F(FlashPlayerTest, MovieKeepsPlayingAfterItsFileIsDeleted) {
    QString path = Save(ThreeFrames());
    auto v = Show(path);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(Near(At(v, 0).pixelColor(25, 25), Qc(kRed)));
    EXPECT_TRUE(Near(At(v, 1).pixelColor(25, 25), Qc(kBlue)));
    EXPECT_TRUE(Near(At(v, 3).pixelColor(25, 25), Qc(kRed)));
}

TEST_F(FlashPlayerTest, PathWithoutAMovieClearsTheArea) {
    QString movie = Save(ThreeFrames());
    QString text = dir_.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a movie\r\n");
    }
    auto damaged = swf::Write(ThreeFrames(), true);
    damaged.resize(damaged.size() / 2);
    QString cut = dir_.filePath(QStringLiteral("cut.swf"));
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(damaged.data()), static_cast<qint64>(damaged.size()));
    }
    // Neither a FIFO nor a device may hang or flood the window.
    const QString fifo = dir_.filePath(QStringLiteral("fifo.swf"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString zero = dir_.filePath(QStringLiteral("zero.swf"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString paths[] = {dir_.path(), dir_.filePath(QStringLiteral("missing.swf")), text, cut, fifo, zero, QString()};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        auto v = Show(movie);
        ASSERT_TRUE(Near(At(v, 0).pixelColor(25, 25), Qc(kRed)));
        v.player->SetMovie(path);
        EXPECT_EQ(v.player->Movie(), path);
        QImage img = At(v, 1);
        EXPECT_TRUE(Near(img.pixelColor(25, 25), kYellow));
        EXPECT_TRUE(Near(img.pixelColor(80, 80), kCyan));
    }
}

TEST_F(FlashPlayerTest, SettingTheSamePathAgainReloadsTheFile) {
    QString path = Save(ThreeFrames());
    auto v = Show(path);
    EXPECT_TRUE(Near(At(v, 1).pixelColor(25, 25), Qc(kBlue)));
    v.player->SetMovie(path);  // starts again at frame 1
    EXPECT_TRUE(Near(At(v, 1).pixelColor(25, 25), Qc(kRed)));
    Save(Stage({Box(1, {0, 0, 100, 100}, kGreen), Put(1, 1), swf::ShowFrame{}}));
    v.player->SetMovie(path);  // a new file at the same path
    EXPECT_TRUE(Near(At(v, 1).pixelColor(25, 25), Qc(kGreen)));
}

TEST_F(FlashPlayerTest, UncompressedMoviesPlayToo) {
    auto v = Show(Save(ThreeFrames(), QStringLiteral("plain.swf"), false));
    EXPECT_TRUE(Near(At(v, 0).pixelColor(25, 25), Qc(kRed)));
}

TEST_F(FlashPlayerTest, RightClickShowsNoMenu) {
    auto v = Show(Save(ThreeFrames()));
    EXPECT_EQ(v.player->contextMenuPolicy(), Qt::PreventContextMenu);
}

// Sounds: a constant PCM level makes overlapping voices visible as a louder mix.
swf::DefineSound Level(std::uint16_t id, std::int16_t level, int frames) {
    swf::DefineSound s;
    s.id = id;
    s.format = swf::SoundFormat::RawLittleEndian;
    s.rate = 3;  // 44100 Hz, the mixer's own rate
    s.sixteen_bit = true;
    s.sample_count = static_cast<std::uint32_t>(frames);
    for (int i = 0; i < frames; ++i) {
        s.data.push_back(static_cast<std::byte>(level & 0xFF));
        s.data.push_back(static_cast<std::byte>((level >> 8) & 0xFF));
    }
    return s;
}

swf::StartSound Play(std::uint16_t id, bool no_multiple) {
    swf::StartSound s;
    s.sound_id = id;
    s.no_multiple = no_multiple;
    return s;
}

float MaxLevel(const std::vector<float>& mix) {
    float peak = 0;
    for (float f : mix) peak = std::max(peak, std::abs(f));
    return peak;
}

TEST_F(FlashPlayerTest, NoMultipleKeepsALoopFromStackingTheVoice) {
    // A two-frame movie starting a 1 s sound in frame 1: the loop comes back while it still plays.
    for (bool no_multiple : {true, false}) {
        SCOPED_TRACE(no_multiple);
        auto v = Show(Save(Stage({Level(1, 8192, 44100), Play(1, no_multiple), swf::ShowFrame{}, swf::ShowFrame{}}, 2)));
        EXPECT_NEAR(MaxLevel(Advance(2048)), 0.25f, 0.01f);
        At(v, 2);  // frame 1 again
        EXPECT_NEAR(MaxLevel(Advance(2048)), no_multiple ? 0.25f : 0.5f, 0.01f);
        v.player->SetMovie(QString());
    }
}

TEST_F(FlashPlayerTest, ALoopStartingASoundEveryRoundStacksNoMoreThanTheCap) {
    auto v = Show(Save(Stage({Level(1, 256, 44100), Play(1, false), swf::ShowFrame{}, swf::ShowFrame{}}, 2)));
    for (int round = 1; round < 100; ++round) At(v, 2 * round);
    EXPECT_NEAR(MaxLevel(Advance(1024)), kMaxPlayingSounds * 256 / 32768.0f, 0.01f);
    v.player->SetMovie(QString());
}

TEST_F(FlashPlayerTest, SoundsStopWhenTheMovieIsDroppedOrReplaced) {
    QString voiced = Save(Stage({Level(1, 8192, 44100), Play(1, true), swf::ShowFrame{}}), QStringLiteral("voiced.swf"));
    QString silent = Save(ThreeFrames(), QStringLiteral("silent.swf"));
    for (const QString& next : {dir_.path(), silent, voiced}) {
        auto v = Show(voiced);
        EXPECT_GT(MaxLevel(Advance(1024)), 0.2f);
        v.player->SetMovie(next);
        // A replacement with its own voice starts it afresh, never on top of the old one.
        EXPECT_NEAR(MaxLevel(Advance(1024)), next == voiced ? 0.25f : 0.0f, 0.01f);
    }
}

TEST_F(FlashPlayerTest, StopFlagAndLoopCountsAreHonoured) {
    swf::StartSound twice = Play(1, false);
    twice.loop_count = 2;
    swf::StartSound stop = Play(1, false);
    stop.stop = true;
    // 0.1 s of sound played twice; frame 2 (after 1/12 s) starts it again, frame 3 stops all.
    auto v = Show(Save(Stage({Level(1, 8192, 4410), twice, swf::ShowFrame{}, Play(1, false), swf::ShowFrame{}, stop,
                              swf::ShowFrame{}, swf::ShowFrame{}},
                             4)));
    EXPECT_NEAR(MaxLevel(Advance(4410)), 0.25f, 0.01f);
    EXPECT_NEAR(MaxLevel(Advance(4410)), 0.25f, 0.01f);  // the second play
    EXPECT_NEAR(MaxLevel(Advance(1000)), 0.0f, 0.001f);  // both plays over
    At(v, 1);
    EXPECT_NEAR(MaxLevel(Advance(1000)), 0.25f, 0.01f);
    At(v, 2);
    EXPECT_NEAR(MaxLevel(Advance(1000)), 0.0f, 0.001f);
}

TEST_F(FlashPlayerTest, Mp3SoundIsDecodedThroughTheMixer) {
    auto frames = resources::Find("CUSTOM", 1);
    ASSERT_TRUE(frames);
    swf::DefineSound s;
    s.id = 1;
    s.format = swf::SoundFormat::Mp3;
    s.rate = 1;
    s.sample_count = 5513;
    s.data = {std::byte{0}, std::byte{0}};  // no samples to skip
    s.data.insert(s.data.end(), frames->begin(), frames->end());
    auto v = Show(Save(Stage({s, Play(1, true), swf::ShowFrame{}})));
    EXPECT_GT(MaxLevel(Advance(44100 / 4)), 0.3f);  // the 440 Hz tone at half scale
    Advance(44100);
    EXPECT_LT(MaxLevel(Advance(4410)), 0.001f);  // and then it ends
}

TEST_F(FlashPlayerTest, DamagedMp3StaysSilent) {
    swf::DefineSound s = Level(1, 0, 0);
    s.format = swf::SoundFormat::Mp3;
    s.data.assign(300, std::byte{0x5A});
    auto v = Show(Save(Stage({s, Play(1, true), Box(2, {10, 10, 30, 30}, kRed), Put(1, 2), swf::ShowFrame{}})));
    EXPECT_EQ(MaxLevel(Advance(4410)), 0.0f);
    EXPECT_TRUE(Near(At(v, 0).pixelColor(25, 25), Qc(kRed)));
}

}  // namespace
}  // namespace kiwaro::flashplayer
