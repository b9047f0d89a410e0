// Crafted movies, made with our own writer, that try to stall the window's thread: a shape of
// edges running back and forth between two points, and frames that would paint too much.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/failure/failure.h"
#include "platform/flashplayer/flashplayer.h"
#include "platform/flashplayer/paint_bounds.h"
#include "platform/flashplayer/shapes.h"
#include "platform/swf/shape_builder.h"
#include "platform/swf/swf.h"
#include "tests/support/crafted_movies.h"

namespace kiwaro::flashplayer {
namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "hostile_movie_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qApp ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
    return *app;
}

swf::DefineShape Square(std::uint16_t id) {
    swf::ShapeBuilder b;
    b.SetStyle(0, b.AddFill({0, 0, 200, 255}), 0);
    const swf::Point corners[] = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    b.Polygon(corners);
    return b.Build(id);
}

using testing::BackAndForth;
using testing::LongShapeMovie;
swf::PlaceObject2 Put(std::uint16_t depth, std::uint16_t character) { return testing::PlaceAt(depth, character); }
swf::Movie MovieOf(std::vector<swf::Tag> tags) { return testing::CraftedMovie(std::move(tags)); }

// Through the writer and back, as the player would read it.
swf::Movie RoundTrip(const swf::Movie& movie) {
    const auto bytes = swf::Write(movie, true);
    return swf::Read(bytes);
}

// The joiner must finish a shape that only a quadratic search would take minutes over; the
// limit only keeps a failing run from hanging the suite.
TEST(ShapeJoiner, LongBackAndForthShapeJoinsInLinearWork) {
    const swf::Movie movie = RoundTrip(MovieOf({BackAndForth(1, 400000)}));
    const auto& shape = std::get<swf::DefineShape>(movie.tags.front());
    auto done = std::make_shared<std::promise<ShapePaths>>();
    auto joined = done->get_future();
    std::thread([done, shape] { done->set_value(BuildShapePaths(shape)); }).detach();
    ASSERT_EQ(joined.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the joiner is quadratic";
    const ShapePaths paths = joined.get();
    ASSERT_EQ(paths.layers.size(), 1u);
    ASSERT_EQ(paths.layers[0].fills.size(), 1u);
    // Every edge comes back, each pair there and back closing on itself.
    const QPainterPath& path = paths.layers[0].fills[0].path;
    int moves = 0, lines = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto type = path.elementAt(i).type;
        moves += type == QPainterPath::MoveToElement;
        lines += type == QPainterPath::LineToElement;
    }
    EXPECT_EQ(moves, 200000);
    EXPECT_GE(lines, 400000);
}

class HostileMovieTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(dir_.isValid());
    }
    QString Save(const swf::Movie& movie, const QString& name) {
        const QString path = dir_.filePath(name);
        const auto bytes = swf::Write(movie, true);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }
    QTemporaryDir dir_;
};

// A sprite that starts sound 1 in its first frame, placed at `count` depths.
swf::Movie SpritesStartingASound(int count) {
    swf::Movie movie = testing::ManySounds(1, 0);
    movie.tags.pop_back();
    swf::DefineSprite sprite;
    sprite.id = 2;
    sprite.frame_count = 1;
    swf::StartSound start;
    start.sound_id = 1;
    sprite.tags = {start, swf::ShowFrame{}};
    movie.tags.push_back(sprite);
    for (int d = 1; d <= count; ++d) movie.tags.push_back(Put(static_cast<std::uint16_t>(d), 2));
    movie.tags.push_back(swf::ShowFrame{});
    return movie;
}

TEST_F(HostileMovieTest, FramesPastThePaintBoundsAreRefusedWithADescription) {
    std::vector<swf::Tag> nested{Square(1), BackAndForth(2, 2000)};
    swf::DefineSprite sprite;
    sprite.id = 3;
    sprite.frame_count = 1;
    for (std::uint16_t d = 1; d <= 60; ++d) sprite.tags.push_back(Put(d, 2));
    sprite.tags.push_back(swf::ShowFrame{});
    nested.push_back(sprite);
    for (std::uint16_t d = 1; d <= 60; ++d) nested.push_back(Put(d, 3));  // 60 x 60 x 2000 edges
    nested.push_back(swf::ShowFrame{});

    std::vector<swf::Tag> crowd{Square(1)};
    for (std::uint32_t d = 1; d <= kMaxFrameInstances + 1; ++d) crowd.push_back(Put(static_cast<std::uint16_t>(d), 1));
    crowd.push_back(swf::ShowFrame{});

    const int stages = static_cast<int>(kMaxFrameStages);
    struct Case { const char* name; swf::Movie movie; };
    const Case cases[] = {
        {"one shape past the bound", LongShapeMovie(static_cast<int>(kMaxFrameEdges) + 1)},
        {"one shape of 400,000 edges", LongShapeMovie(400000)},
        {"sprites of long shapes in sprites", MovieOf(nested)},
        {"too many objects", MovieOf(crowd)},
        {"long shapes never placed", MovieOf({BackAndForth(1, 300000), BackAndForth(2, 300000), swf::ShowFrame{}})},
        {"20,000 wide diagonal strokes", MovieOf({testing::WideStrokes(1, 20000, 2000), Put(1, 1), swf::ShowFrame{}})},
        {"full-stage fills past the area bound", testing::FullStageFills(stages + 1)},
        {"masks past the bound", testing::NestedMasks(static_cast<int>(kMaxFrameMasks) + 1)},
        {"sounds defined past the bound", testing::ManySounds(static_cast<int>(kMaxMovieSounds) + 1, 1)},
        {"sounds started in one frame past the bound",
         testing::ManySounds(static_cast<int>(kMaxFrameSounds) + 1, static_cast<int>(kMaxFrameSounds) + 1)},
        {"a sprite starting a sound, placed past the bound", SpritesStartingASound(static_cast<int>(kMaxFrameSounds) + 1)},
    };
    for (const Case& c : cases) {
        QWidget panel;
        panel.resize(100, 100);
        auto* player = new FlashPlayer(&panel);
        player->setGeometry(0, 0, 100, 100);
        player->SetMovie(Save(MovieOf({Square(1), Put(1, 1), swf::ShowFrame{}}), QStringLiteral("fine.swf")));
        const QString path = Save(c.movie, QStringLiteral("fengche.swf"));
        try {
            player->SetMovie(path);
            ADD_FAILURE() << c.name << ": played";
        } catch (const Failure& refused) {
            EXPECT_TRUE(refused.description().contains(QStringLiteral("fengche.swf"))) << c.name;
            EXPECT_TRUE(refused.description().contains(QStringLiteral("影片太复杂"))) << c.name;
        }
        // The movie before is gone and nothing shows.
        const QImage shown = panel.grab().toImage();
        EXPECT_EQ(shown.pixelColor(5, 5), panel.palette().window().color()) << c.name;
    }
}

// The worst movie of each kind that the bounds let through plays and shows its frame, drawn
// beside the window's thread; the window shows it once it is drawn.
TEST_F(HostileMovieTest, MoviesAtTheBoundsPlay) {
    const int stages = static_cast<int>(kMaxFrameStages);
    struct Case { const char* name; swf::Movie movie; bool paints; };
    const Case cases[] = {
        {"full-stage fills at the area bound", testing::FullStageFills(stages), true},
        {"masks at the bound", testing::NestedMasks(static_cast<int>(kMaxFrameMasks)), true},
        {"a star at the edge bound",
         MovieOf({testing::Star(1, static_cast<int>(kMaxFrameEdges)), Put(1, 1), swf::ShowFrame{}}), true},
        {"sounds defined at the bound", testing::ManySounds(static_cast<int>(kMaxMovieSounds), 1), false},
        {"sounds started at the bound",
         testing::ManySounds(static_cast<int>(kMaxFrameSounds), static_cast<int>(kMaxFrameSounds)), false},
    };
    for (const Case& c : cases) {
        QWidget panel;
        panel.resize(100, 100);
        auto* player = new FlashPlayer(&panel);
        player->setGeometry(0, 0, 100, 100);
        EXPECT_NO_THROW(player->SetMovie(Save(c.movie, QStringLiteral("edge.swf")))) << c.name;
        const auto painted = [&] { return panel.grab().toImage().pixelColor(50, 50) != panel.palette().window().color(); };
        QElapsedTimer waited;
        waited.start();
        while (c.paints && !painted() && waited.elapsed() < 60000) QCoreApplication::processEvents();
        EXPECT_EQ(painted(), c.paints) << c.name;
    }
}

// An id defined twice: the first definition, whatever its kind, is the one played and the one
// counted; the later one is ignored by both.
TEST_F(HostileMovieTest, AnIdDefinedTwicePlaysAndCountsItsFirstDefinition) {
    const swf::Movie movie = testing::RedefinedId(2, 2, 8);
    const PaintLoad load = WorstFrame(movie);
    EXPECT_EQ(load.edges, 2u * 4u);
    EXPECT_EQ(load.instances, 2u);
    QWidget panel;
    panel.resize(100, 100);
    auto* player = new FlashPlayer(&panel);
    player->setGeometry(0, 0, 100, 100);
    player->SetMovie(Save(movie, QStringLiteral("twice.swf")));
    const QImage shown = panel.grab().toImage();
    EXPECT_NE(shown.pixelColor(0, 0), panel.palette().window().color()) << "the square shows";
    EXPECT_EQ(shown.pixelColor(50, 50), panel.palette().window().color()) << "the sprite's stars do not";
}

TEST(PaintBounds, AreaMasksAndSoundsOfTheWorstFrame) {
    // Sounds 1 to 3, two of them started; a full-stage rectangle at depth 1, moved later to twice the size each way; a mask of it
    // at depth 2; a 200-twip line of width 20 at depth 3.
    swf::ShapeBuilder line;
    line.SetStyle(0, 0, line.AddLine(20, {0, 0, 0, 255}));
    line.MoveTo(0, 0);
    line.LineTo(200, 0);
    swf::PlaceObject2 grow;
    grow.depth = 1;
    grow.move = true;
    grow.matrix = swf::Matrix::RotateScale(0, 2, 0, 0);
    swf::PlaceObject2 mask = Put(2, 10);
    mask.clip_depth = 3;
    swf::Movie movie = testing::ManySounds(3, 2);
    movie.tags.pop_back();
    for (swf::Tag tag : std::vector<swf::Tag>{testing::FullStage(10), line.Build(11), Put(1, 10), mask, Put(3, 11),
                                              swf::ShowFrame{}, grow, swf::ShowFrame{}}) {
        movie.tags.push_back(std::move(tag));
    }
    const PaintLoad load = WorstFrame(movie);
    // Past the stage the fill is clipped: one stage at most, however it is scaled.
    const double stroke = (200.0 + 20) * 20 / (2000.0 * 2000);
    EXPECT_DOUBLE_EQ(load.stages, 1 + 1 + stroke);
    EXPECT_EQ(load.masks, 1u);
    EXPECT_EQ(load.sounds, 3u);
    EXPECT_EQ(load.started, 2u);
}

TEST(PaintBounds, WorstFrameCountsEveryDepthsLargestObject) {
    swf::DefineSprite sprite;
    sprite.id = 5;
    sprite.tags = {Put(1, 1), Put(2, 2), swf::ShowFrame{}, Put(2, 1), swf::ShowFrame{}};
    const swf::Movie movie = MovieOf({Square(1), BackAndForth(2, 10), sprite, Put(1, 5), swf::ShowFrame{}, Put(1, 1),
                                      Put(2, 5), Put(3, 2), swf::ShowFrame{}});
    const PaintLoad load = WorstFrame(movie);
    // The sprite: depth 1 a square (4), depth 2 at worst the long shape (10), plus itself.
    EXPECT_EQ(load.edges, 14u + 14u + 10u);
    EXPECT_EQ(load.instances, 3u + 3u + 1u);
    EXPECT_EQ(load.defined, 14u);
    // A sprite that holds itself shows no deeper than the nesting bound.
    swf::DefineSprite self;
    self.id = 1;
    self.tags = {Put(1, 1), Put(2, 2), swf::ShowFrame{}};
    const PaintLoad looped = WorstFrame(MovieOf({Square(2), self, Put(1, 1), swf::ShowFrame{}}));
    EXPECT_EQ(looped.edges, 4u * kMaxNesting);
    EXPECT_EQ(looped.instances, 2u * kMaxNesting + 1);
}

}  // namespace
}  // namespace kiwaro::flashplayer
