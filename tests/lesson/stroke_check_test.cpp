// The stroke check: the medians table the program carries, and how drawn strokes are judged.
#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <filesystem>
#include <functional>

#include "content/movies/moviedata.h"
#include "lesson/strokes/median_table.h"
#include "lesson/strokes/stroke_check.h"
#include "platform/failure/failure.h"

namespace kiwaro::strokes {
namespace {

namespace fs = std::filesystem;

// The root of the source tree, given by the KIWARO_SOURCE_ROOT macro. The grade lists and the
// stroke data are read from under it.
const fs::path kSource = KIWARO_SOURCE_ROOT;

// The first code point of a UTF-8 string. value(0) returns 0 when the string is empty.
char32_t Ucs4(const char* utf8) { return QString::fromUtf8(utf8).toUcs4().value(0); }

// A byte view over the vector, as the MedianTable constructor takes it.
std::span<const std::byte> Bytes(const std::vector<std::byte>& v) { return {v.data(), v.size()}; }

// A stroke through the given points, walked in small steps like the mouse reports it.
Polyline Walk(std::initializer_list<Point> corners, double step = 0.02) {
    const std::vector<Point> c(corners);
    Polyline out{c.front()};
    for (std::size_t i = 1; i < c.size(); ++i) {
        const double length = std::hypot(c[i].x - c[i - 1].x, c[i].y - c[i - 1].y);
        // Each segment gets at least one step. For example, a segment of length 0.4 at step 0.02
        // gives 20 new points.
        const int n = std::max(1, static_cast<int>(length / step));
        for (int k = 1; k <= n; ++k) {
            // With k = n the point lands exactly on the corner, so every corner is in the output.
            // The first corner is added once, before the loop.
            out.push_back({c[i - 1].x + (c[i].x - c[i - 1].x) * k / n, c[i - 1].y + (c[i].y - c[i - 1].y) * k / n});
        }
    }
    return out;
}

Polyline Reversed(Polyline line) {
    std::reverse(line.begin(), line.end());
    return line;
}

TEST(MedianTable, KeepsWhatItWasGivenToAQuarterOfAPixel) {
    const std::map<char32_t, Medians> in{
        {U'十', {{{0.1, 0.45}, {0.5, 0.43}, {0.91, 0.41}}, {{0.45, 0.09}, {0.5, 0.91}}}},
        {U'一', {{{0.0, 0.5}, {1.0, 0.5}}}},
    };
    // The test encodes, then decodes, and compares what comes back with what went in.
    const MedianTable table(Bytes(EncodeMedianTable(in)));
    ASSERT_EQ(table.size(), 2u);
    // A character not in the table gives nullptr.
    EXPECT_EQ(table.Find(U'二'), nullptr);
    const Medians& shi = *table.Find(U'十');
    ASSERT_EQ(shi.size(), 2u);
    ASSERT_EQ(shi[0].size(), 3u);
    for (std::size_t s = 0; s < shi.size(); ++s) {
        for (std::size_t i = 0; i < shi[s].size(); ++i) {
            // The allowed error is half of 1/255, so coordinates come back within half a step of a
            // 1/255 grid.
            EXPECT_NEAR(shi[s][i].x, in.at(U'十')[s][i].x, 0.5 / 255) << s << ' ' << i;
            EXPECT_NEAR(shi[s][i].y, in.at(U'十')[s][i].y, 0.5 / 255) << s << ' ' << i;
        }
    }
    // 1.0 must come back exactly, not just within the tolerance.
    EXPECT_DOUBLE_EQ(table.Find(U'一')->front().back().x, 1.0);
}

TEST(MedianTable, RefusesWhatItCannotHold) {
    // The encoder refuses a character with no strokes, a stroke of a single point, and 256
    // strokes.
    EXPECT_THROW(EncodeMedianTable({{U'一', {}}}), Failure);
    EXPECT_THROW(EncodeMedianTable({{U'一', {{{0.5, 0.5}}}}}), Failure);
    EXPECT_THROW(EncodeMedianTable({{U'一', Medians(256, {{0, 0}, {1, 1}})}}), Failure);
}

TEST(MedianTable, DamagedBytesAreAFailureNotACrash) {
    // 一 with one two-point stroke, then 二 with two two-point strokes. The cases below damage
    // copies of these bytes at fixed offsets.
    const std::vector<std::byte> good = EncodeMedianTable({{U'一', {{{0.0, 0.5}, {1.0, 0.5}}}}, {U'二', {{{0.2, 0.3}, {0.8, 0.3}}, {{0.1, 0.7}, {0.9, 0.7}}}}});
    ASSERT_NO_THROW(MedianTable{Bytes(good)});
    struct Case {
        const char* name;
        std::function<void(std::vector<std::byte>&)> damage;
    };
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"another format", [](auto& b) { b[3] = std::byte{'2'}; }},
        {"cut inside a point", [](auto& b) { b.pop_back(); }},
        {"cut inside a code point", [](auto& b) { b.resize(6); }},
        {"a character without strokes", [](auto& b) { b[8] = std::byte{0}; }},
        {"a stroke of one point", [](auto& b) { b[9] = std::byte{1}; }},
        {"characters out of order", [](auto& b) { std::swap(b[4], b[4 + 4 + 1 + 1 + 4]); }},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy of the good bytes, so damage never carries over to the
        // next case.
        std::vector<std::byte> bytes = good;
        c.damage(bytes);
        EXPECT_THROW(MedianTable{Bytes(bytes)}, Failure) << c.name;
    }
}

TEST(ProgramMedians, HoldEveryListedCharacterInTheCorrectedWritingOrder) {
    const MedianTable& table = ProgramMedians();
    // The program's table holds exactly this many characters.
    EXPECT_EQ(table.size(), 2631u);
    for (int grade = 1; grade <= 6; ++grade) {
        const fs::path list = kSource / "config" / ("qmt0" + std::to_string(grade) + ".ini");
        for (const movies::ListEntry& entry : movies::ReadDefaultList(list)) {
            // Every character in the six grade lists under config must have medians.
            EXPECT_NE(table.Find(entry.character.toUcs4().value(0)), nullptr) << entry.character.toStdString();
        }
    }
    // Each median starts and ends where the data's does, in the corrected order; a corrected
    // character shows that the order was applied.
    const movies::StrokeOrders orders(kSource / "content/movies/stroke_order.tsv");
    for (const char* c : {"十", "肠", "盖", "米"}) {
        const QString character = QString::fromUtf8(c);
        const auto data = movies::ReadStrokes(kSource / "node_modules/hanzi-writer-data", character, orders);
        const Medians& m = *table.Find(Ucs4(c));
        ASSERT_EQ(m.size(), data.size()) << c;
        for (std::size_t s = 0; s < m.size(); ++s) {
            // The data is in units of 1024, so its coordinates are divided by 1024. Endpoints must
            // match within 0.003.
            EXPECT_NEAR(m[s].front().x, data[s].median.front().x() / 1024, 0.003) << c << s;
            EXPECT_NEAR(m[s].front().y, data[s].median.front().y() / 1024, 0.003) << c << s;
            EXPECT_NEAR(m[s].back().x, data[s].median.back().x() / 1024, 0.003) << c << s;
            EXPECT_NEAR(m[s].back().y, data[s].median.back().y() / 1024, 0.003) << c << s;
            // A median may have fewer points than the data's, but never more.
            EXPECT_LE(m[s].size(), data[s].median.size()) << c << s;
        }
    }
    // 肠 must have an order correction. Otherwise, checking it above would not show that the
    // corrected order was used.
    ASSERT_NE(orders.For(QStringLiteral("肠")), nullptr);
}

// Where and how large a child writes a character: box = middle + size × (data − middle) + shift.
struct Hand {
    double size = 1;
    double dx = 0, dy = 0;
    // For example, the hand {0.6, -0.15, -0.15} takes (0.5, 0.45) to (0.35, 0.5 - 0.03 - 0.15) =
    // (0.35, 0.32).
    Point Box(const Point& p) const { return {0.5 + size * (p.x - 0.5) + dx, 0.5 + size * (p.y - 0.5) + dy}; }
};

// A median written by that hand, walked in small steps like the mouse reports it.
Polyline Written(const Polyline& median, const Hand& hand) {
    Polyline corners;
    for (const Point& p : median) corners.push_back(hand.Box(p));
    Polyline out{corners.front()};
    for (std::size_t i = 1; i < corners.size(); ++i) {
        // Each piece starts at the corner before it.
        const Polyline piece = Walk({corners[i - 1], corners[i]}, 0.01);
        // The piece's first point is skipped, since it repeats the last point already added.
        out.insert(out.end(), piece.begin() + 1, piece.end());
    }
    return out;
}

// The line without its last `share` of length: a stroke stopped short.
Polyline Shortened(const Polyline& line, double share) {
    double total = 0;
    for (std::size_t i = 1; i < line.size(); ++i) total += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    Polyline out{line.front()};
    // left is the length still to keep. For example, share 0.14 keeps 86 % of the total.
    double left = total * (1 - share);
    for (std::size_t i = 1; i < line.size() && left > 0; ++i) {
        const double piece = std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
        // The last kept segment is cut at the fraction of it that remains. The loop then stops,
        // because left has dropped to zero or below.
        const double t = piece > left ? left / piece : 1.0;
        out.push_back({line[i - 1].x + (line[i].x - line[i - 1].x) * t, line[i - 1].y + (line[i].y - line[i - 1].y) * t});
        left -= piece;
    }
    return out;
}

// The character must be in the program's table, because the result of Find is dereferenced without
// a check.
const Medians& Of(const char* character) { return *ProgramMedians().Find(Ucs4(character)); }

// The last stroke of a character is answered with Finished, not Accepted, so both count as
// written.
bool Accepted(StrokeQuiz::Outcome outcome) { return outcome == StrokeQuiz::Outcome::Accepted || outcome == StrokeQuiz::Outcome::Finished; }

TEST(StrokeQuiz, JudgesEachStrokeWhereTheChildIsWritingTheCharacter) {
    // full writes the character in the data's own place. The other three scale it about the middle
    // and then shift it by (dx, dy).
    const Hand full, small{0.65}, smallUpLeft{0.6, -0.15, -0.15}, shifted{0.85, 0.12, 0.12};
    using Draw = std::function<Polyline(const Medians&)>;
    // stroke(k) draws the data's own k-th median, which the case's hand then moves.
    auto stroke = [](std::size_t k) -> Draw { return [k](const Medians& m) { return m[k]; }; };
    struct Case {
        const char* name;
        const char* character;
        Hand hand;
        std::size_t next;  // the strokes before it are written first, in place
        Draw drawn;        // in the data's box, then written by the hand
        bool accepted;
    };
    const Case cases[] = {
        {"吐's first stroke, a straight 竖 beside the 横折 of 口", "吐", full, 0, stroke(0), true},
        {"吐's first stroke in a small character", "吐", small, 0, stroke(0), true},
        {"河's seventh stroke", "河", full, 6, stroke(6), true},
        {"河's seventh stroke in a small character", "河", small, 6, stroke(6), true},
        {"吃's first stroke in a small character", "吃", small, 0, stroke(0), true},
        {"医's seventh stroke, a long 竖折, stopped 14 % short", "医", full, 6, [](const Medians& m) { return Shortened(m[6], 0.14); }, true},
        {"人's first stroke at 85 % shifted 12 % right and down", "人", shifted, 0, stroke(0), true},
        {"人's second stroke at 85 % shifted 12 % right and down", "人", shifted, 1, stroke(1), true},
        {"十's 竖 in a small character up and left", "十", smallUpLeft, 1, stroke(1), true},
        {"十's 横 drawn quickly: its two ends only", "十", full, 0, [](const Medians& m) { return Polyline{m[0].front(), m[0].back()}; }, true},
        {"十's 竖 before its 横", "十", full, 0, stroke(1), false},
        {"吐's 横折 before its 竖", "吐", full, 0, stroke(1), false},
        {"吐's 横折 as a straight 竖", "吐", full, 1, [](const Medians& m) { return Polyline{m[1].front(), {m[1].front().x, m[1].back().y}}; }, false},
        {"吐's first 竖 again for the 横折", "吐", full, 1, stroke(0), false},
        {"医's 竖折 stopped half way", "医", full, 6, [](const Medians& m) { return Shortened(m[6], 0.5); }, false},
        {"十's 竖 where a full-size 十 would have it, after a small 横 up and left", "十", smallUpLeft, 1,
         [](const Medians& m) {
             // Carried back so that the small hand puts it at the data's place.
             Polyline back;
             // This is the inverse of smallUpLeft's Box. q = 0.5 + (p − 0.5 + 0.15) / 0.6, and
             // Box(q) = 0.5 + (p − 0.5 + 0.15) − 0.15 = p, so the stroke lands exactly where the
             // data has it.
             for (const Point& p : m[1]) back.push_back({0.5 + (p.x - 0.5 + 0.15) / 0.6, 0.5 + (p.y - 0.5 + 0.15) / 0.6});
             return back;
         },
         false},
        {"十's 横 from right to left", "十", full, 0, [](const Medians& m) { return Reversed(m[0]); }, false},
        {"十's 竖 from the bottom up", "十", full, 1, [](const Medians& m) { return Reversed(m[1]); }, false},
        {"十's 横 a quarter as large as the box", "十", Hand{0.25}, 0, stroke(0), false},
        {"人's 撇 for 十's 竖", "十", full, 1, [](const Medians&) { return Of("人")[0]; }, false},
        {"a scribble for 十's 横", "十", full, 0, [](const Medians&) { return Walk({{0.1, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.9, 0.1}}); }, false},
        {"a dot for 十's 横", "十", full, 0, [](const Medians&) { return Walk({{0.5, 0.45}, {0.52, 0.46}}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Medians& m = Of(c.character);
        // Guards against a next index past the character's strokes.
        ASSERT_LT(c.next, m.size());
        StrokeQuiz quiz(m);
        // The strokes before next are written by the same hand and must be accepted. A failure
        // here points at the setup, not at the stroke under test.
        for (std::size_t k = 0; k < c.next; ++k) ASSERT_TRUE(Accepted(quiz.Submit(Written(m[k], c.hand)))) << "stroke " << k;
        EXPECT_EQ(Accepted(quiz.Submit(Written(c.drawn(m), c.hand))), c.accepted);
    }
}

TEST(StrokeQuiz, TheFrameFollowsTheChildsStrokesAndStartsAgainWithTheCharacter) {
    const Medians& ren = Of("人");
    const Hand shifted{0.85, 0.12, 0.12};
    StrokeQuiz quiz(ren);
    EXPECT_DOUBLE_EQ(quiz.CurrentFrame().scale, 1.0) << "before any stroke: the data's own place";
    // The second stroke is submitted before the first, so it is Missed.
    EXPECT_EQ(quiz.Submit(Written(ren[1], shifted)), StrokeQuiz::Outcome::Missed);
    EXPECT_DOUBLE_EQ(quiz.CurrentFrame().scale, 1.0) << "a missed stroke does not move it";
    ASSERT_TRUE(Accepted(quiz.Submit(Written(ren[0], shifted))));
    ASSERT_TRUE(Accepted(quiz.Submit(Written(ren[1], shifted))));
    // Both medians carried by the frame lie on the child's strokes.
    for (const Polyline& median : ren) {
        for (const Point& p : median) {
            // Once both strokes are accepted, the frame must carry each data point to within 0.01
            // of where the shifted hand put it.
            const Point drawn = shifted.Box(p), framed = quiz.CurrentFrame().ToBox(p);
            EXPECT_NEAR(framed.x, drawn.x, 0.01);
            EXPECT_NEAR(framed.y, drawn.y, 0.01);
        }
    }
    // Restart puts the frame back to scale 1 and offset 0.
    quiz.Restart();
    EXPECT_DOUBLE_EQ(quiz.CurrentFrame().scale, 1.0);
    EXPECT_DOUBLE_EQ(quiz.CurrentFrame().offset.x, 0.0);
}

TEST(StrokeQuiz, AStrokeWrittenOutOfOrderIsRefusedEvenWhenItLooksLikeTheExpectedOne) {
    // 二: a short 横 above a long one. The long one drawn first is a 横 too, but as the first
    // stroke it would make the character larger than the pad.
    const Medians er{{{0.3, 0.3}, {0.7, 0.3}}, {{0.1, 0.5}, {0.9, 0.5}}};
    StrokeQuiz quiz(er);
    // The long 横 comes first, so it is Missed.
    EXPECT_EQ(quiz.Submit(Walk({{0.15, 0.52}, {0.85, 0.5}})), StrokeQuiz::Outcome::Missed);
    EXPECT_EQ(quiz.Submit(Walk({{0.3, 0.32}, {0.7, 0.31}})), StrokeQuiz::Outcome::Accepted);
    EXPECT_EQ(quiz.Submit(Walk({{0.3, 0.32}, {0.7, 0.31}})), StrokeQuiz::Outcome::Missed) << "the short one again";
    // The long one after the short one finishes the character.
    EXPECT_EQ(quiz.Submit(Walk({{0.15, 0.52}, {0.85, 0.5}})), StrokeQuiz::Outcome::Finished);
}

TEST(StrokeQuiz, WalksThroughTheCharacterAndCountsMissesPerStroke) {
    const Medians er{{{0.3, 0.3}, {0.7, 0.3}}, {{0.1, 0.6}, {0.9, 0.6}}};
    const Polyline top = Walk({{0.3, 0.3}, {0.7, 0.3}});
    const Polyline bottom = Walk({{0.1, 0.6}, {0.9, 0.6}});
    const Polyline wrong = Walk({{0.5, 0.1}, {0.5, 0.9}});
    using O = StrokeQuiz::Outcome;
    StrokeQuiz quiz(er);
    EXPECT_EQ(quiz.Submit(bottom), O::Missed);
    EXPECT_FALSE(quiz.Hinting());
    EXPECT_EQ(quiz.Submit(wrong), O::Missed);
    // The second miss on the same stroke turns the hint on.
    EXPECT_TRUE(quiz.Hinting());
    EXPECT_EQ(quiz.Misses(), 2);
    EXPECT_EQ(quiz.Submit(wrong), O::Missed);
    EXPECT_TRUE(quiz.Hinting()) << "the hint stays until the stroke is written";
    // Accepting the stroke sets Misses back to 0 and moves Next on to 1.
    EXPECT_EQ(quiz.Submit(top), O::Accepted);
    EXPECT_EQ(quiz.Next(), 1u);
    EXPECT_EQ(quiz.Misses(), 0);
    EXPECT_FALSE(quiz.Hinting()) << "misses count per stroke";
    EXPECT_EQ(quiz.Submit(top), O::Missed);
    EXPECT_EQ(quiz.Submit(bottom), O::Finished);
    EXPECT_TRUE(quiz.Done());
    EXPECT_FALSE(quiz.Hinting());
    // Once the quiz is Done, every submission, right or wrong, answers Over.
    EXPECT_EQ(quiz.Submit(bottom), O::Over);
    EXPECT_EQ(quiz.Submit(wrong), O::Over);
    quiz.Restart();
    // Restart clears Done and expects the first stroke again.
    EXPECT_EQ(quiz.Next(), 0u);
    EXPECT_FALSE(quiz.Done());
    EXPECT_EQ(quiz.Submit(top), O::Accepted);
}

TEST(StrokeQuiz, ACharacterWithoutStrokesIsDoneAtOnce) {
    // A default quiz has no strokes.
    StrokeQuiz quiz;
    EXPECT_TRUE(quiz.Done());
    // It is already Done, so even the first submission answers Over.
    EXPECT_EQ(quiz.Submit(Walk({{0.1, 0.1}, {0.9, 0.9}})), StrokeQuiz::Outcome::Over);
}

}  // namespace
}  // namespace kiwaro::strokes
