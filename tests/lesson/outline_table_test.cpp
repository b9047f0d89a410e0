// The outlines table the program carries for the practice sheets: what goes in comes out, damage
// is a failure, and the program's table is the stroke data in our corrected order.
#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <functional>

#include "content/movies/moviedata.h"
#include "lesson/strokes/outline_table.h"
#include "platform/failure/failure.h"

namespace kiwaro::strokes {
namespace {

namespace fs = std::filesystem;

std::span<const std::byte> Span(const QByteArray& b) { return {reinterpret_cast<const std::byte*>(b.data()), static_cast<std::size_t>(b.size())}; }

// Element by element, to a thousandth of a unit.
void ExpectSamePath(const QPainterPath& got, const QPainterPath& want, const std::string& what) {
    ASSERT_EQ(got.elementCount(), want.elementCount()) << what;
    for (int i = 0; i < got.elementCount(); ++i) {
        EXPECT_EQ(got.elementAt(i).type, want.elementAt(i).type) << what << " element " << i;
        EXPECT_NEAR(got.elementAt(i).x, want.elementAt(i).x, 1e-3) << what << " element " << i;
        EXPECT_NEAR(got.elementAt(i).y, want.elementAt(i).y, 1e-3) << what << " element " << i;
    }
    EXPECT_EQ(got.fillRule(), Qt::WindingFill) << what;
}

// One stroke of every kind of piece (two contours, one drawn backwards past the box's edge), and
// a plain one.
std::map<char32_t, Outlines> Sample() {
    QPainterPath a;
    a.moveTo(100, 200);
    a.lineTo(900, 180);
    a.quadTo(950, 300, 880, 420);
    a.cubicTo(700, 500, 300, 510, 90, 400);
    a.closeSubpath();
    a.moveTo(1000, 1020);
    a.lineTo(-20, 1010);
    a.lineTo(500, 700);
    a.closeSubpath();
    QPainterPath b;
    b.moveTo(0, 0);
    b.quadTo(512, 1024, 1024, 0);
    b.closeSubpath();
    return {{U'十', {a, b}}, {U'一', {b}}};
}

TEST(OutlineTable, GivesBackWhatItWasGiven) {
    const auto in = Sample();
    const QByteArray bytes = EncodeOutlineTable(in);
    const OutlineTable table(Span(bytes));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_TRUE(table.Find(U'二').empty());
    for (const auto& [character, outlines] : in) {
        const Outlines got = table.Find(character);
        ASSERT_EQ(got.size(), outlines.size());
        for (std::size_t s = 0; s < got.size(); ++s) ExpectSamePath(got[s], outlines[s], "stroke " + std::to_string(s));
    }
    EXPECT_EQ(EncodeOutlineTable(in), bytes) << "the table is the same from one build to the next";
    EXPECT_THROW(EncodeOutlineTable({{U'一', {}}}), Failure);
}

TEST(OutlineTable, DamagedBytesAreAFailureNotACrash) {
    const QByteArray good = EncodeOutlineTable(Sample());
    const QByteArray body = qUncompress(good.mid(4));
    ASSERT_FALSE(body.isEmpty());
    // Body: 一 (U+4E00: three varint bytes), 1 stroke, then 0x01 (move) and its point.
    ASSERT_EQ(body[3], 1);
    ASSERT_EQ(body[4], 1);
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;  // on the body, unless it says otherwise
        bool onTable = false;
    };
    const Case cases[] = {
        {"empty", [](QByteArray& b) { b.clear(); }, true},
        {"another format", [](QByteArray& b) { b[3] = '2'; }, true},
        {"not compressed", [](QByteArray& b) { b = b.left(4) + QByteArray(40, 'x'); }, true},
        {"the compressed bytes cut", [](QByteArray& b) { b.chop(6); }, true},
        {"cut inside a stroke", [](QByteArray& b) { b.chop(2); }},
        {"cut inside a code point", [](QByteArray& b) { b.resize(2); }},
        {"a character without strokes", [](QByteArray& b) { b[3] = 0; }},
        {"a stroke that does not start with a move", [](QByteArray& b) { b[4] = 2; }},
        {"an unknown piece", [](QByteArray& b) { b[4] = 9; }},
        {"an empty stroke", [](QByteArray& b) { b[4] = 0; }},
        {"a point far outside the box", [](QByteArray& b) { b.insert(5, QByteArray("\xff\xff\x7f", 3)); }},
        {"characters out of order", [](QByteArray& b) { b = b + b; }},
    };
    for (const Case& c : cases) {
        QByteArray bytes;
        if (c.onTable) {
            bytes = good;
            c.damage(bytes);
        } else {
            QByteArray damaged = body;
            c.damage(damaged);
            bytes = good.left(4) + qCompress(damaged, 9);
        }
        EXPECT_THROW(OutlineTable{Span(bytes)}, Failure) << c.name;
    }
}

TEST(ProgramOutlines, HoldEveryListedCharacterAsTheDataDrawsIt) {
    const fs::path source = KIWARO_SOURCE_ROOT;
    const OutlineTable& table = ProgramOutlines();
    EXPECT_EQ(table.size(), 2631u);
    for (int grade = 1; grade <= 6; ++grade) {
        const fs::path list = source / "config" / ("qmt0" + std::to_string(grade) + ".ini");
        for (const movies::ListEntry& entry : movies::ReadDefaultList(list)) {
            EXPECT_FALSE(table.Find(entry.character.toUcs4().value(0)).empty()) << entry.character.toStdString();
        }
    }
    // 肠 is one the corrections reorder; 米 and 盖 are drawn with curves of both kinds.
    const movies::StrokeOrders orders(source / "content/movies/stroke_order.tsv");
    ASSERT_NE(orders.For(QStringLiteral("肠")), nullptr);
    for (const char* c : {"肠", "米", "盖", "龙"}) {
        const QString character = QString::fromUtf8(c);
        const auto data = movies::ReadStrokes(source / "node_modules/hanzi-writer-data", character, orders);
        const Outlines got = table.Find(character.toUcs4().value(0));
        ASSERT_EQ(got.size(), data.size()) << c;
        for (std::size_t s = 0; s < got.size(); ++s) ExpectSamePath(got[s], data[s].outline, std::string(c) + " stroke " + std::to_string(s));
    }
}

}  // namespace
}  // namespace kiwaro::strokes
