// The check tool's verdicts: a sound movie passes, each kind of damage is named.
#include <gtest/gtest.h>

#include <functional>

#include "content/movies/check.h"
#include "content/movies/frame.h"
#include "movies/movie_fixture.h"
#include "platform/swf/swf.h"

using namespace kiwaro;
using namespace kiwaro::movies;

namespace {

class CheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new kiwaro::testing::TempAppFolder(false);
        good_ = new swf::Movie(fixture::TenMovie(folder_->path() / "cache"));
    }
    // Deletes in reverse order of creation, the movie before the folder that holds its cache.
    static void TearDownTestSuite() {
        delete good_;
        delete folder_;
    }
    // Checks against the fixture's strokes; an empty list means the movie passed.
    static QStringList Check(const std::vector<std::byte>& bytes) { return CheckMovie(bytes, fixture::TenStrokes()); }

    static kiwaro::testing::TempAppFolder* folder_;
    static swf::Movie* good_;
};
kiwaro::testing::TempAppFolder* CheckTest::folder_ = nullptr;
swf::Movie* CheckTest::good_ = nullptr;

// Returns the index of the first tag of type T that match accepts (by default any tag of T), or
// tags.size() when there is none.
template <typename T>
std::size_t IndexOf(const swf::Movie& m, const std::function<bool(const T&)>& match = [](const T&) { return true; }) {
    for (std::size_t i = 0; i < m.tags.size(); ++i) {
        if (const T* t = std::get_if<T>(&m.tags[i]); t && match(*t)) return i;
    }
    return m.tags.size();
}

// Scans from the back; with no ShowFrame it returns 0, the same as when only the first tag is one.
std::size_t LastShowFrame(const swf::Movie& m) {
    for (std::size_t i = m.tags.size(); i-- > 0;) {
        if (std::holds_alternative<swf::ShowFrame>(m.tags[i])) return i;
    }
    return 0;
}

}  // namespace

TEST_F(CheckTest, AComposedMoviePasses) {
    EXPECT_EQ(Check(swf::Write(*good_, true)), QStringList());
    // The SWF frame rate is 8.8 fixed point, so 12 * 256 is 12 frames a second.
    EXPECT_EQ(good_->frame_rate, 12 * 256);
    // Wrong stroke data is noticed too: a stroke more, or the strokes in another order.
    std::vector<Stroke> three = fixture::TenStrokes();
    // Appending a copy of the first stroke gives the check one stroke more than the movie writes.
    three.push_back(three.front());
    EXPECT_FALSE(CheckMovie(swf::Write(*good_, true), three).isEmpty());
    std::vector<Stroke> swapped = fixture::TenStrokes();
    std::swap(swapped[0], swapped[1]);
    const QStringList problems = CheckMovie(swf::Write(*good_, true), swapped);
    // Swapping the first two strokes must be reported as "order 1 0", the order the movie writes
    // them in as WrittenStrokeOrder also gives.
    EXPECT_TRUE(problems.join(QLatin1Char('|')).contains(QStringLiteral("order 1 0"))) << problems.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(WrittenStrokeOrder(swf::Write(*good_, true), swapped), (std::vector<int>{1, 0}));
}

TEST_F(CheckTest, EachDamageIsNamed) {
    struct Case {
        const char* name;
        std::function<void(swf::Movie&)> damage;
        bool compressed;
        const char* problem;
    };
    // Each case damages a copy, writes it compressed or not (only the first case writes it plain),
    // and needs its problem text somewhere in the joined report.
    const Case cases[] = {
        {"plain FWS", [](swf::Movie&) {}, false, "CWS"},
        {"version 6", [](swf::Movie& m) { m.version = 6; }, true, "version 6"},
        {"wide stage", [](swf::Movie& m) { m.frame_size.x_max = 11000; }, true, "500 x 400"},
        {"24 fps", [](swf::Movie& m) { m.frame_rate = 24 * 256; }, true, "frames a second"},
        {"frame count", [](swf::Movie& m) { m.frame_count += 1; }, true, "header counts"},
        {"no voice", [](swf::Movie& m) {
             m.tags.erase(m.tags.begin() + IndexOf<swf::StartSound>(m));
             m.tags.erase(m.tags.begin() + IndexOf<swf::DefineSound>(m));
         }, true, "voice"},
        {"voice may stack", [](swf::Movie& m) { std::get<swf::StartSound>(m.tags[IndexOf<swf::StartSound>(m)]).no_multiple = false; }, true, "voice"},
        {"voice starts late", [](swf::Movie& m) {
             // Moves StartSound to just after the first ShowFrame, so the voice begins in the
             // second frame.
             const auto at = IndexOf<swf::StartSound>(m);
             swf::Tag start = m.tags[at];
             m.tags.erase(m.tags.begin() + at);
             m.tags.insert(m.tags.begin() + IndexOf<swf::ShowFrame>(m) + 1, start);
         }, true, "voice"},
        {"a stroke never masked", [](swf::Movie& m) {
             // Removes the first placement that carries a clip depth, so one mask never appears.
             m.tags.erase(m.tags.begin() + IndexOf<swf::PlaceObject2>(m, [](const swf::PlaceObject2& p) { return p.clip_depth.has_value(); }));
         }, true, "strokes written"},
        {"a stroke gone at the end", [](swf::Movie& m) {
             // Takes the depth of the last mask placed and removes it just before the final
             // ShowFrame, so that stroke is gone from the last frame.
             std::uint16_t depth = 0;
             for (const auto& t : m.tags) {
                 if (const auto* p = std::get_if<swf::PlaceObject2>(&t); p && p->clip_depth) depth = *p->clip_depth;
             }
             m.tags.insert(m.tags.begin() + LastShowFrame(m), swf::RemoveObject2{depth});
         }, true, "standing at the end"},
        {"too big", [](swf::Movie& m) {
             // Prepends 100000 pseudo-random bytes under tag code 777; taking each state's top
             // byte keeps them from compressing, so the compressed file grows past the size range.
             swf::RawTag noise{777, {}};
             std::uint32_t x = 12345;
             for (int i = 0; i < 100000; ++i) noise.body.push_back(std::byte((x = x * 1103515245 + 12345) >> 24));
             m.tags.insert(m.tags.begin(), noise);
         }, true, "outside 5 KB to 80 KB"},
    };
    for (const Case& c : cases) {
        swf::Movie m = *good_;
        c.damage(m);
        const QStringList problems = Check(swf::Write(m, c.compressed));
        EXPECT_TRUE(problems.join(QLatin1Char('|')).contains(QString::fromUtf8(c.problem)))
            << c.name << ": " << problems.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(CheckTest, ACutFileIsRefusedNotTrusted) {
    // Half a good file and an empty input must each produce at least one problem.
    std::vector<std::byte> bytes = swf::Write(*good_, true);
    bytes.resize(bytes.size() / 2);
    EXPECT_FALSE(Check(bytes).isEmpty());
    EXPECT_FALSE(Check({}).isEmpty());
}

TEST_F(CheckTest, TheMovieWritesTheCharacterStrokeByStroke) {
    // Ink colour pixels inside the character's box: none at the start, some midway, most at the end.
    const QSize size(500, 400);
    // Counts dark pixels (red and green below 80, blue below 100) inside the character's box in
    // one rendered frame.
    auto ink = [&](int frame) {
        const QImage image = RenderFrame(*good_, frame, size);
        const QRect box = CharacterBox().toAlignedRect();
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() < 80 && c.green() < 80 && c.blue() < 100;
            }
        }
        return n;
    };
    // Samples the first frame, a third of the way in and the last frame.
    const int start = ink(1), middle = ink(good_->frame_count / 3), end = ink(good_->frame_count);
    EXPECT_EQ(start, 0);
    EXPECT_GT(middle, 0);
    EXPECT_GT(end, middle);
    EXPECT_GT(end, 2000);  // two bold strokes across most of a 250-pixel box
}
