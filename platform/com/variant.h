#pragma once
// The value passed to and returned from a late-bound call, and the standard conversions of it.
#include <cstdint>
#include <string>
#include <variant>

#include "platform/com/result.h"

namespace kiwaro::com {

enum class VarType : std::uint16_t { kEmpty = 0, kInt16 = 2, kInt32 = 3, kDouble = 5, kText = 8 };

class Variant {
public:
    Variant() = default;
    explicit Variant(std::int16_t v) : value_(v) {}
    explicit Variant(std::int32_t v) : value_(v) {}
    explicit Variant(double v) : value_(v) {}
    explicit Variant(std::u16string text) : value_(std::move(text)) {}

    VarType type() const { return static_cast<VarType>(kTypes[value_.index()]); }
    bool IsEmpty() const { return value_.index() == 0; }
    // The held value when the type matches; nullptr otherwise.
    template <class T>
    const T* get() const { return std::get_if<T>(&value_); }

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    static constexpr std::uint16_t kTypes[] = {0, 2, 3, 5, 8};
    std::variant<std::monostate, std::int16_t, std::int32_t, double, std::u16string> value_;
};

struct Int16Conversion {
    HResult code = kOk;  // kOk, kTypeMismatch or kOverflow
    std::int16_t value = 0;
};

// The standard conversion of an argument to a 16-bit integer parameter. Empty is 0; fractions
// round half to even; a value outside -32768..32767 is an overflow. Text may have spaces before
// and after, a sign, a decimal point and an exponent ("1.5e2"); any other text is a type mismatch.
Int16Conversion ChangeToInt16(const Variant& value);

// The same conversion for any of the types a parameter can declare.
HResult ChangeType(const Variant& value, VarType to, Variant& out);

}  // namespace kiwaro::com
