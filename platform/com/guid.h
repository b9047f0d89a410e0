/*
 * Holds a 128-bit identifier as the four fields of its braced text form. It parses that form at
 * run time, or at compile time for literals, and defines the interface identifiers the client asks
 * servers for.
 */
#pragma once
// 128-bit identifiers of classes, interfaces and type libraries, written "{8-4-4-4-12}".
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiwaro::com {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // Upper-case hexadecimal in braces.
    std::string ToString() const;
    // Compares data1, then data2, data3 and data4 in order, giving Guid equality and full
    // ordering.
    friend constexpr auto operator<=>(const Guid&, const Guid&) = default;
};

namespace detail {
// -1 marks a character that is not a hexadecimal digit.
constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace detail

// Accepts exactly "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", either case.
constexpr std::optional<Guid> ParseGuid(std::string_view text) {
    // 38 characters: 32 digits, four dashes and two braces.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t at = 1;
    for (std::size_t i = 0; i < 16; ++i) {
        // at counts from the opening brace, so the dashes sit at 9, 14, 19 and 24, after 4, 6, 8
        // and 10 bytes have been read.
        if (at == 9 || at == 14 || at == 19 || at == 24) {
            if (text[at] != '-') return std::nullopt;
            ++at;
        }
        const int hi = detail::HexValue(text[at]);
        const int lo = detail::HexValue(text[at + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
        at += 2;
    }
    Guid g;
    // The first three fields are read big-endian from the text. "{12345678-9ABC-DEF0-..." gives
    // data1 0x12345678, data2 0x9ABC and data3 0xDEF0, while data4 keeps its eight bytes in text
    // order.
    g.data1 = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
    g.data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    g.data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (std::size_t i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
    return g;
}

// For identifiers fixed in the source: a malformed one does not compile.
consteval Guid GuidLiteral(std::string_view text) {
    const std::optional<Guid> g = ParseGuid(text);
    // A throw during constant evaluation is not a constant expression, so a malformed literal
    // fails to compile.
    if (!g) throw "malformed GUID literal";
    return *g;
}

inline constexpr Guid kIidUnknown = GuidLiteral("{00000000-0000-0000-C000-000000000046}");
inline constexpr Guid kIidClassFactory = GuidLiteral("{00000001-0000-0000-C000-000000000046}");
inline constexpr Guid kIidDispatch = GuidLiteral("{00020400-0000-0000-C000-000000000046}");

}  // namespace kiwaro::com
