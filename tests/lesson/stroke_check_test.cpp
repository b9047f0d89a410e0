// The stroke check: the medians table the program carries, and how drawn strokes are judged.
#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <filesystem>

#include "content/movies/moviedata.h"
#include "lesson/strokes/median_table.h"
#include "lesson/strokes/stroke_check.h"
#include "platform/failure/failure.h"

namespace kiwaro::strokes {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = KIWARO_SOURCE_ROOT;

char32_t Ucs4(const char* utf8) { return QString::fromUtf8(utf8).toUcs4().value(0); }

std::span<const std::byte> Bytes(const std::vector<std::byte>& v) { return {v.data(), v.size()}; }

// A stroke through the given points, walked in small steps like the mouse reports it.
Polyline Walk(std::initializer_list<Point> corners, double step = 0.02) {
    const std::vector<Point> c(corners);
    Polyline out{c.front()};
    for (std::size_t i = 1; i < c.size(); ++i) {
        const double length = std::hypot(c[i].x - c[i - 1].x, c[i].y - c[i - 1].y);
        const int n = std::max(1, static_cast<int>(length / step));
        for (int k = 1; k <= n; ++k) {
            out.push_back({c[i - 1].x + (c[i].x - c[i - 1].x) * k / n, c[i - 1].y + (c[i].y - c[i - 1].y) * k / n});
        }
    }
    return out;
}

Polyline Shifted(const Polyline& line, double dx, double dy) {
    Polyline out;
    for (const Point& p : line) out.push_back({p.x + dx, p.y + dy});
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
    const MedianTable table(Bytes(EncodeMedianTable(in)));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.Find(U'二'), nullptr);
    const Medians& shi = *table.Find(U'十');
    ASSERT_EQ(shi.size(), 2u);
    ASSERT_EQ(shi[0].size(), 3u);
    for (std::size_t s = 0; s < shi.size(); ++s) {
        for (std::size_t i = 0; i < shi[s].size(); ++i) {
            EXPECT_NEAR(shi[s][i].x, in.at(U'十')[s][i].x, 0.5 / 255) << s << ' ' << i;
            EXPECT_NEAR(shi[s][i].y, in.at(U'十')[s][i].y, 0.5 / 255) << s << ' ' << i;
        }
    }
    EXPECT_DOUBLE_EQ(table.Find(U'一')->front().back().x, 1.0);
}

TEST(MedianTable, RefusesWhatItCannotHold) {
    EXPECT_THROW(EncodeMedianTable({{U'一', {}}}), Failure);
    EXPECT_THROW(EncodeMedianTable({{U'一', {{{0.5, 0.5}}}}}), Failure);
    EXPECT_THROW(EncodeMedianTable({{U'一', Medians(256, {{0, 0}, {1, 1}})}}), Failure);
}

TEST(MedianTable, DamagedBytesAreAFailureNotACrash) {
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
        std::vector<std::byte> bytes = good;
        c.damage(bytes);
        EXPECT_THROW(MedianTable{Bytes(bytes)}, Failure) << c.name;
    }
}

TEST(ProgramMedians, HoldEveryListedCharacterInTheCorrectedWritingOrder) {
    const MedianTable& table = ProgramMedians();
    EXPECT_EQ(table.size(), 2631u);
    for (int grade = 1; grade <= 6; ++grade) {
        const fs::path list = kSource / "config" / ("qmt0" + std::to_string(grade) + ".ini");
        for (const movies::ListEntry& entry : movies::ReadDefaultList(list)) {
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
            EXPECT_NEAR(m[s].front().x, data[s].median.front().x() / 1024, 0.003) << c << s;
            EXPECT_NEAR(m[s].front().y, data[s].median.front().y() / 1024, 0.003) << c << s;
            EXPECT_NEAR(m[s].back().x, data[s].median.back().x() / 1024, 0.003) << c << s;
            EXPECT_NEAR(m[s].back().y, data[s].median.back().y() / 1024, 0.003) << c << s;
            EXPECT_LE(m[s].size(), data[s].median.size()) << c << s;
        }
    }
    ASSERT_NE(orders.For(QStringLiteral("肠")), nullptr);
}

// 十 as the program carries it: a 横 from left to right, then a 竖 from top to bottom.
class ShiTest : public ::testing::Test {
protected:
    const Medians& shi_ = *ProgramMedians().Find(U'十');
};

TEST_F(ShiTest, TheDataIsAHorizontalThenAVertical) {
    ASSERT_EQ(shi_.size(), 2u);
    EXPECT_LT(shi_[0].front().x, 0.2);
    EXPECT_GT(shi_[0].back().x, 0.8);
    EXPECT_LT(shi_[1].front().y, 0.2);
    EXPECT_GT(shi_[1].back().y, 0.8);
}

TEST_F(ShiTest, JudgesTheFirstStroke) {
    const Polyline horizontal = Walk({{0.12, 0.46}, {0.5, 0.44}, {0.9, 0.42}});
    struct Case {
        const char* name;
        Polyline drawn;
        bool matches;
    };
    const Case cases[] = {
        {"a neat 横", horizontal, true},
        {"a 横 a little low and wobbly", Walk({{0.15, 0.52}, {0.4, 0.47}, {0.6, 0.53}, {0.86, 0.47}}), true},
        {"shifted by 8 % of the grid", Shifted(horizontal, 0.08, -0.08), true},
        {"a 横 drawn quickly: its two ends only", Polyline{{0.12, 0.46}, {0.9, 0.42}}, true},
        {"a 横 from right to left", Reversed(horizontal), false},
        {"the 竖 first", Walk({{0.45, 0.09}, {0.5, 0.9}}), false},
        {"half a 横", Walk({{0.12, 0.46}, {0.5, 0.44}}), false},
        {"a 横 at the top of the grid", Shifted(horizontal, 0, -0.3), false},
        {"a dot", Walk({{0.5, 0.45}, {0.52, 0.46}}), false},
        {"a scribble over the whole grid", Walk({{0.1, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.9, 0.1}}), false},
        {"a point without length", Polyline{{0.5, 0.45}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Matches(c.drawn, shi_, 0), c.matches) << c.name;
}

TEST_F(ShiTest, JudgesTheSecondStroke) {
    const Polyline vertical = Walk({{0.45, 0.1}, {0.49, 0.5}, {0.5, 0.9}});
    EXPECT_TRUE(Matches(vertical, shi_, 1));
    EXPECT_TRUE(Matches(Shifted(vertical, -0.08, 0.05), shi_, 1));
    EXPECT_FALSE(Matches(Reversed(vertical), shi_, 1)) << "from the bottom up";
    EXPECT_FALSE(Matches(Walk({{0.12, 0.46}, {0.9, 0.42}}), shi_, 1)) << "the 横 again";
    EXPECT_FALSE(Matches(vertical, shi_, 2)) << "a stroke the character does not have";
}

TEST(Matches, AStrokeWrittenOutOfOrderIsRefusedEvenWhenItLooksLikeTheExpectedOne) {
    // 二: a short 横 above a long one. The long one drawn first lies close enough to the short
    // one's line for a lenient check, but it fits the second stroke better.
    const Medians er{{{0.3, 0.3}, {0.7, 0.3}}, {{0.1, 0.5}, {0.9, 0.5}}};
    EXPECT_TRUE(Matches(Walk({{0.3, 0.32}, {0.7, 0.31}}), er, 0));
    EXPECT_FALSE(Matches(Walk({{0.2, 0.42}, {0.8, 0.42}}), er, 0));
    EXPECT_TRUE(Matches(Walk({{0.2, 0.42}, {0.8, 0.42}}), er, 1));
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
    EXPECT_TRUE(quiz.Hinting());
    EXPECT_EQ(quiz.Misses(), 2);
    EXPECT_EQ(quiz.Submit(wrong), O::Missed);
    EXPECT_TRUE(quiz.Hinting()) << "the hint stays until the stroke is written";
    EXPECT_EQ(quiz.Submit(top), O::Accepted);
    EXPECT_EQ(quiz.Next(), 1u);
    EXPECT_EQ(quiz.Misses(), 0);
    EXPECT_FALSE(quiz.Hinting()) << "misses count per stroke";
    EXPECT_EQ(quiz.Submit(top), O::Missed);
    EXPECT_EQ(quiz.Submit(bottom), O::Finished);
    EXPECT_TRUE(quiz.Done());
    EXPECT_FALSE(quiz.Hinting());
    EXPECT_EQ(quiz.Submit(bottom), O::Over);
    EXPECT_EQ(quiz.Submit(wrong), O::Over);
    quiz.Restart();
    EXPECT_EQ(quiz.Next(), 0u);
    EXPECT_FALSE(quiz.Done());
    EXPECT_EQ(quiz.Submit(top), O::Accepted);
}

TEST(StrokeQuiz, ACharacterWithoutStrokesIsDoneAtOnce) {
    StrokeQuiz quiz;
    EXPECT_TRUE(quiz.Done());
    EXPECT_EQ(quiz.Submit(Walk({{0.1, 0.1}, {0.9, 0.9}})), StrokeQuiz::Outcome::Over);
}

}  // namespace
}  // namespace kiwaro::strokes
