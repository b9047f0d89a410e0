// Crafted movies, made with our own writer, that try to stall the window's thread: a shape of
// edges running back and forth between two points, and frames that would paint too much.
#include <gtest/gtest.h>

#include <QApplication>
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

    struct Case { const char* name; swf::Movie movie; };
    const Case cases[] = {
        {"one shape past the bound", LongShapeMovie(static_cast<int>(kMaxFrameEdges) + 1)},
        {"one shape of 400,000 edges", LongShapeMovie(400000)},
        {"sprites of long shapes in sprites", MovieOf(nested)},
        {"too many objects", MovieOf(crowd)},
        {"long shapes never placed", MovieOf({BackAndForth(1, 300000), BackAndForth(2, 300000), swf::ShowFrame{}})},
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
