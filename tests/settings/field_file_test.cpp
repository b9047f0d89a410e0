// The one-line settings files: what is refused, and that everything else reads back unchanged.
#include <gtest/gtest.h>

#include "platform/text/textfile.h"
#include "settings/field_file.h"
#include "tests/support/temp_app_folder.h"

namespace kiwaro::settings {
namespace {

using Kind = FieldTrouble::Kind;

// Each value must pass CheckFieldValue, then survive WriteFieldFile and ReadFirstField unchanged.
// The list holds what a naive comma-separated or trimming reader would break: commas, outer
// spaces, tabs, line breaks, backslashes, percent signs and single quotes. Every value goes to the
// same file, so each write must fully replace the previous, longer or shorter, value.
TEST(FieldFile, EveryAcceptedValueReadsBackUnchanged) {
    const char* values[] = {
        "小明", "a", "小,明", ",", " ", "   ", " 小明", "小明 ", "a\tb", "小\r\n明", "line\nbreak",
        "C:\\照片\\1.jpg", "/home/家/a b,c.jpg", "100%", "名'字",
    };
    kiwaro::testing::TempAppFolder app;
    const auto file = app / "config/name.ini";
    for (const char* raw : values) {
        const QString value = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        ASSERT_EQ(CheckFieldValue(value).kind, Kind::None);
        WriteFieldFile(file, value);
        EXPECT_EQ(text::ReadFirstField(file), value);
    }
}

// A space inside the value leaves it bare. A comma or a leading space makes FieldLine wrap the
// value in double quotes.
TEST(FieldFile, BareWhereBareIsSafeQuotedOtherwise) {
    EXPECT_EQ(FieldLine(QStringLiteral("小明")), QStringLiteral("小明"));
    EXPECT_EQ(FieldLine(QStringLiteral("a b")), QStringLiteral("a b"));
    EXPECT_EQ(FieldLine(QStringLiteral("a,b")), QStringLiteral("\"a,b\""));
    EXPECT_EQ(FieldLine(QStringLiteral(" ab")), QStringLiteral("\" ab\""));
}

TEST(FieldFile, RefusedValuesNameTheCharacter) {
    struct Case {
        const char* value;
        Kind kind;
        const char* character;
    };
    const Case cases[] = {
        {"小\"明", Kind::DoubleQuote, "\""},
        {"\"", Kind::DoubleQuote, "\""},
        {"小😀明", Kind::NotGbk, "😀"},
        {"aกb", Kind::NotGbk, "ก"},  // Thai: not in GBK
        {"😀\"", Kind::DoubleQuote, "\""},
    };
    // In the last case a non-GBK character comes before the quote, yet the expected kind is
    // DoubleQuote, so a double quote is reported first wherever it stands.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const FieldTrouble trouble = CheckFieldValue(QString::fromUtf8(c.value));
        EXPECT_EQ(trouble.kind, c.kind);
        EXPECT_EQ(trouble.character, QString::fromUtf8(c.character));
    }
}

}  // namespace
}  // namespace kiwaro::settings
