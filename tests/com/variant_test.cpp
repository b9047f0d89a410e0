/*
 * Tests how Variants are converted to a 16-bit integer, and the braced GUID text form. A table of
 * text cases drives ChangeToInt16 and checks the result code, and the value only when the code is
 * kOk. Numbers of other types and GUID parsing are checked directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/com/guid.h"
#include "platform/com/variant.h"

namespace kiwaro::com {
namespace {

struct TextCase {
    const char16_t* text;
    HResult code;
    std::int16_t value;
};

// Parameterized over TextCase; each row of the table below runs as its own test.
class TextToInt16 : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextToInt16, ConvertsLikeTheStandardConversion) {
    const TextCase& c = GetParam();
    const Int16Conversion got = ChangeToInt16(Variant(std::u16string(c.text)));
    EXPECT_EQ(got.code, c.code);
    // On failure the value is not checked, since the table gives 0 as a placeholder.
    if (c.code == kOk) {
        EXPECT_EQ(got.value, c.value);
    }
}

// Whitespace around the number is allowed but not inside it ("1 2"). Rounding happens before the
// range check. "-32768.5" rounds to the even -32768 and stays in range, while "32767.5" rounds to
// 32768 and overflows. "2.5000001" is just over a half and gives 3. Huge exponents give overflow
// or zero rather than a mismatch. Hex and full-width digits are mismatches.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToInt16,
    ::testing::Values(
        TextCase{u"101", kOk, 101}, TextCase{u"  101  ", kOk, 101}, TextCase{u"\t7\r\n", kOk, 7},
        TextCase{u"+12", kOk, 12}, TextCase{u"-12", kOk, -12}, TextCase{u"007", kOk, 7}, TextCase{u"0", kOk, 0},
        TextCase{u"-0", kOk, 0}, TextCase{u"32767", kOk, 32767}, TextCase{u"-32768", kOk, -32768},
        TextCase{u"32768", kOverflow, 0}, TextCase{u"-32769", kOverflow, 0}, TextCase{u"40000", kOverflow, 0},
        TextCase{u"99999999999999999999", kOverflow, 0},
        // Fractions round half to even, decided on the exact decimal digits.
        TextCase{u"-0.5", kOk, 0}, TextCase{u"0.5", kOk, 0}, TextCase{u"1.5", kOk, 2}, TextCase{u"2.5", kOk, 2},
        TextCase{u"-1.5", kOk, -2}, TextCase{u"2.5000001", kOk, 3}, TextCase{u"2.4999999", kOk, 2},
        TextCase{u".5", kOk, 0}, TextCase{u"1.", kOk, 1}, TextCase{u"0.05", kOk, 0}, TextCase{u"101.4", kOk, 101},
        TextCase{u"32767.4", kOk, 32767}, TextCase{u"32767.5", kOverflow, 0}, TextCase{u"-32768.5", kOk, -32768},
        TextCase{u"-32768.51", kOverflow, 0},
        // Exponents.
        TextCase{u"1e2", kOk, 100}, TextCase{u"1.01E2", kOk, 101}, TextCase{u"2.5e-1", kOk, 0},
        TextCase{u"1e5", kOverflow, 0}, TextCase{u"1e-999999999", kOk, 0}, TextCase{u"1e999999999", kOverflow, 0},
        // Not numbers.
        TextCase{u"abc", kTypeMismatch, 0}, TextCase{u"", kTypeMismatch, 0}, TextCase{u"   ", kTypeMismatch, 0},
        TextCase{u".", kTypeMismatch, 0}, TextCase{u"+", kTypeMismatch, 0}, TextCase{u"1 2", kTypeMismatch, 0},
        TextCase{u"12a", kTypeMismatch, 0}, TextCase{u"0x10", kTypeMismatch, 0}, TextCase{u"1e", kTypeMismatch, 0},
        TextCase{u"1e+", kTypeMismatch, 0}, TextCase{u"--1", kTypeMismatch, 0}, TextCase{u"一", kTypeMismatch, 0},
        TextCase{u"１０１", kTypeMismatch, 0}));

TEST(ChangeToInt16, NumbersOfOtherTypes) {
    // An empty Variant converts to 0.
    EXPECT_EQ(ChangeToInt16(Variant()).value, 0);
    EXPECT_EQ(ChangeToInt16(Variant(std::int16_t{-5})).value, -5);
    EXPECT_EQ(ChangeToInt16(Variant(std::int32_t{32767})).value, 32767);
    EXPECT_EQ(ChangeToInt16(Variant(std::int32_t{32768})).code, kOverflow);
    // Doubles also round half to even: 2.5 gives 2 and -1.5 gives -2.
    EXPECT_EQ(ChangeToInt16(Variant(2.5)).value, 2);
    EXPECT_EQ(ChangeToInt16(Variant(-1.5)).value, -2);
    EXPECT_EQ(ChangeToInt16(Variant(-32768.4)).value, -32768);
    EXPECT_EQ(ChangeToInt16(Variant(32767.5)).code, kOverflow);
    // NaN and infinity report overflow, not a type mismatch.
    EXPECT_EQ(ChangeToInt16(Variant(std::numeric_limits<double>::quiet_NaN())).code, kOverflow);
    EXPECT_EQ(ChangeToInt16(Variant(std::numeric_limits<double>::infinity())).code, kOverflow);
}

TEST(Guid, ParsesAndPrintsTheBracedForm) {
    // Lower case is accepted and printed back in upper case, and the printed form parses to the
    // same value.
    const auto g = ParseGuid("{c7342116-6ef6-4ba1-8e6d-4161054ed849}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ToString(), "{C7342116-6EF6-4BA1-8E6D-4161054ED849}");
    EXPECT_EQ(ParseGuid(g->ToString()), g);
    // Refused: empty text, no braces, one digit short, '+' as a separator, and the non-hex digit
    // G.
    for (const char* bad : {"", "C7342116-6EF6-4BA1-8E6D-4161054ED849", "{C7342116-6EF6-4BA1-8E6D-4161054ED84}",
                            "{C7342116-6EF6-4BA1-8E6D+4161054ED849}", "{G7342116-6EF6-4BA1-8E6D-4161054ED849}"}) {
        EXPECT_FALSE(ParseGuid(bad)) << bad;
    }
    EXPECT_EQ(kIidDispatch.ToString(), "{00020400-0000-0000-C000-000000000046}");
}

}  // namespace
}  // namespace kiwaro::com
