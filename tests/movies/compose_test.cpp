// How a composed movie writes its strokes: under its growing mask each stroke is revealed whole
// by the last step, with no gap left where the pen turned.
#include <gtest/gtest.h>

#include <QImage>
#include <set>

#include "content/movies/compose.h"
#include "content/movies/frame.h"
#include "content/movies/moviedata.h"
#include "content/movies/voice.h"
#include "movies/movie_fixture.h"
#include "platform/swf/swf.h"

using namespace kiwaro;
using namespace kiwaro::movies;

namespace {

swf::Movie Compose(const QString& character) {
    const auto source = kiwaro::testing::SourceDir();
    const CharacterTable table(source / "content/movies/characters.tsv");
    const StrokeOrders orders(source / "content/movies/stroke_order.tsv");
    const int rate = SpeechRate();
    const swf::DefineSound quiet = SoundFromMp3(EncodeMp3(QByteArray(rate, 0), rate), 1);  // half a second
    return ComposeMovie(table.For(character, 0), ReadStrokes(source / "node_modules/hanzi-writer-data", character, orders),
                        fixture::TestFonts(), quiet);
}

// The frames at whose end a mask is removed: its stroke is then wholly revealed, and turns to ink
// in the next frame.
std::vector<int> MaskEnds(const swf::Movie& movie) {
    std::set<std::uint16_t> masks;
    std::vector<int> ends;
    int frame = 0;
    for (const swf::Tag& tag : movie.tags) {
        if (std::holds_alternative<swf::ShowFrame>(tag)) ++frame;
        if (const auto* p = std::get_if<swf::PlaceObject2>(&tag); p && p->clip_depth) masks.insert(p->depth);
        if (const auto* r = std::get_if<swf::RemoveObject2>(&tag); r && masks.count(r->depth)) ends.push_back(frame);
    }
    return ends;
}

bool Near(QColor c, int r, int g, int b) { return std::abs(c.red() - r) + std::abs(c.green() - g) + std::abs(c.blue() - b) < 45; }

}  // namespace

TEST(ComposeTest, TheLastStepOfEachMaskRevealsTheWholeStroke) {
    // Strokes that bend and hook: where the mask band turns, its outline crosses itself.
    for (const char* character : {"两", "乙", "力", "口", "十"}) {
        const swf::Movie movie = Compose(QString::fromUtf8(character));
        const std::vector<int> ends = MaskEnds(movie);
        const auto strokes = ReadStrokes(kiwaro::testing::SourceDir() / "node_modules/hanzi-writer-data", QString::fromUtf8(character));
        ASSERT_EQ(ends.size(), strokes.size()) << character;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            // A pixel of the stroke that is still pale under the last mask, but ink a frame
            // later, is one the pen never reached.
            const QImage revealed = RenderFrame(movie, ends[i], QSize(600, 480));
            const QImage inked = RenderFrame(movie, ends[i] + 1, QSize(600, 480));
            int missed = 0, pen = 0;
            for (int y = 0; y < inked.height(); ++y) {
                for (int x = 0; x < inked.width(); ++x) {
                    if (!Near(inked.pixelColor(x, y), 43, 45, 66)) continue;
                    missed += Near(revealed.pixelColor(x, y), 221, 215, 206);
                    pen += Near(revealed.pixelColor(x, y), 255, 99, 56);
                }
            }
            EXPECT_EQ(missed, 0) << character << " stroke " << i + 1;
            EXPECT_GT(pen, 100) << character << " stroke " << i + 1;
        }
    }
}
