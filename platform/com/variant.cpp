#include "platform/com/variant.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

namespace kiwaro::com {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A number written in text, held exactly so that rounding never depends on binary fractions.
struct Decimal {
    bool negative = false;
    std::string digits;  // without leading zeros; empty for zero
    long pointAt = 0;    // how many of `digits` stand left of the decimal point (may be <0 or >size)
};

std::optional<Decimal> ParseDecimal(std::u16string_view text) {
    std::size_t i = 0, end = text.size();
    while (i < end && IsSpace(text[i])) ++i;
    while (end > i && IsSpace(text[end - 1])) --end;
    Decimal d;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) d.negative = text[i++] == u'-';
    bool anyDigit = false;
    long integerDigits = 0;
    for (; i < end && IsDigit(text[i]); ++i, anyDigit = true, ++integerDigits) d.digits += static_cast<char>(text[i]);
    if (i < end && text[i] == u'.') {
        for (++i; i < end && IsDigit(text[i]); ++i, anyDigit = true) d.digits += static_cast<char>(text[i]);
    }
    if (!anyDigit) return std::nullopt;
    long exponent = 0;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < end && (text[i] == u'+' || text[i] == u'-')) negativeExponent = text[i++] == u'-';
        if (i == end || !IsDigit(text[i])) return std::nullopt;
        for (; i < end && IsDigit(text[i]); ++i) {
            exponent = std::min(exponent * 10 + (text[i] - u'0'), 1'000'000L);  // far beyond any range
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (i != end) return std::nullopt;
    std::size_t zeros = 0;
    while (zeros < d.digits.size() && d.digits[zeros] == '0') ++zeros;
    d.digits.erase(0, zeros);
    d.pointAt = integerDigits - static_cast<long>(zeros) + exponent;
    return d;
}

Int16Conversion InRange(double rounded) {
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) return {kOverflow, 0};  // NaN too
    return {kOk, static_cast<std::int16_t>(rounded)};
}

Int16Conversion FromText(std::u16string_view text) {
    const std::optional<Decimal> d = ParseDecimal(text);
    if (!d) return {kTypeMismatch, 0};
    if (d->digits.empty()) return {kOk, 0};
    if (d->pointAt > 5) return {kOverflow, 0};  // 100000 or more
    long magnitude = 0;
    for (long k = 0; k < d->pointAt; ++k) {
        magnitude = magnitude * 10 + (k < static_cast<long>(d->digits.size()) ? d->digits[k] - '0' : 0);
    }
    // The fraction decides the rounding: above one half rounds up, exactly one half to even.
    const std::string_view fraction =
        d->pointAt >= static_cast<long>(d->digits.size()) ? std::string_view{} : std::string_view(d->digits).substr(
                                                                                      static_cast<std::size_t>(std::max(d->pointAt, 0L)));
    const long leadingZeros = d->pointAt < 0 ? -d->pointAt : 0;
    if (!fraction.empty() && leadingZeros == 0) {
        const bool restNonZero = fraction.find_first_not_of('0', 1) != std::string_view::npos;
        if (fraction[0] > '5' || (fraction[0] == '5' && (restNonZero || magnitude % 2 == 1))) ++magnitude;
    }
    return InRange(static_cast<double>(d->negative ? -magnitude : magnitude));
}

}  // namespace

Int16Conversion ChangeToInt16(const Variant& value) {
    switch (value.type()) {
        case VarType::kEmpty: return {kOk, 0};
        case VarType::kInt16: return {kOk, *value.get<std::int16_t>()};
        case VarType::kInt32: return InRange(*value.get<std::int32_t>());
        case VarType::kDouble: {
            // The default rounding mode of the floating-point unit is to nearest, ties to even.
            return InRange(std::nearbyint(*value.get<double>()));
        }
        case VarType::kText: return FromText(*value.get<std::u16string>());
    }
    return {kTypeMismatch, 0};
}

HResult ChangeType(const Variant& value, VarType to, Variant& out) {
    if (value.type() == to) {
        out = value;
        return kOk;
    }
    if (to == VarType::kInt16) {
        const Int16Conversion c = ChangeToInt16(value);
        if (!Failed(c.code)) out = Variant(c.value);
        return c.code;
    }
    return kTypeMismatch;  // the servers here declare no other parameter types
}

}  // namespace kiwaro::com
