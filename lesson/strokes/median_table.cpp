/*
 * Turns a map of characters to stroke medians into a flat byte table, and parses such bytes back
 * into the map, refusing any that break the layout; Find then looks characters up. Coordinates
 * travel as single bytes, so a round trip moves each point by at most 1/510 of the box.
 */
#include "lesson/strokes/median_table.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/failure/failure.h"

namespace kiwaro::strokes {
namespace {

constexpr char kMagic[4] = {'K', 'S', 'M', '1'};

// 0.5 becomes lround(127.5) = 128, read back as 128 / 255 ≈ 0.502; points outside the box clamp to
// 0 or 255.
std::byte Quantise(double v) {
    return static_cast<std::byte>(std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255));
}

[[noreturn]] void Damaged(const QString& why) { throw Failure(QStringLiteral("笔画数据已损坏：%1").arg(why)); }

}  // namespace

// The map iterates in ascending code points, the order the reader insists on.
std::vector<std::byte> EncodeMedianTable(const std::map<char32_t, Medians>& characters) {
    std::vector<std::byte> out;
    for (const char c : kMagic) out.push_back(static_cast<std::byte>(c));
    for (const auto& [character, medians] : characters) {
        const QString shown = QString::fromUcs4(&character, 1);
        if (medians.empty() || medians.size() > 255) {
            throw Failure(QStringLiteral("%1 has %2 strokes; the table holds 1 to 255").arg(shown).arg(medians.size()));
        }
        // Little-endian: U+4E00 goes out as 00 4E 00 00.
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::byte>((character >> shift) & 0xff));
        out.push_back(static_cast<std::byte>(medians.size()));
        for (const Polyline& median : medians) {
            if (median.size() < 2 || median.size() > 255) {
                throw Failure(QStringLiteral("A stroke of %1 has %2 points; the table holds 2 to 255").arg(shown).arg(median.size()));
            }
            out.push_back(static_cast<std::byte>(median.size()));
            for (const Point& p : median) {
                out.push_back(Quantise(p.x));
                out.push_back(Quantise(p.y));
            }
        }
    }
    return out;
}

MedianTable::MedianTable(std::span<const std::byte> bytes) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) Damaged(QStringLiteral("不是笔画表"));
    std::size_t at = sizeof kMagic;
    // Every byte read is checked against the end, so a table cut short anywhere throws, naming the
    // offset where it stopped.
    auto take = [&]() -> unsigned {
        if (at >= bytes.size()) Damaged(QStringLiteral("在第 %1 字节处中断").arg(at));
        return std::to_integer<unsigned>(bytes[at++]);
    };
    char32_t last = 0;
    while (at < bytes.size()) {
        char32_t character = 0;
        for (int shift = 0; shift < 32; shift += 8) character |= static_cast<char32_t>(take()) << shift;
        // The first character may have any code point; each later one must be strictly greater,
        // which also refuses duplicates.
        if (character <= last && !characters_.empty()) Damaged(QStringLiteral("字的次序乱了"));
        last = character;
        const unsigned strokes = take();
        if (strokes == 0) Damaged(QStringLiteral("一个字没有笔画"));
        Medians medians(strokes);
        for (Polyline& median : medians) {
            const unsigned points = take();
            if (points < 2) Damaged(QStringLiteral("一个笔画不到两个点"));
            median.resize(points);
            for (Point& p : median) {
                p.x = take() / 255.0;
                p.y = take() / 255.0;
            }
        }
        characters_.emplace(character, std::move(medians));
    }
}

// The pointer leads into the table's own map and lives as long as the table does.
const Medians* MedianTable::Find(char32_t character) const {
    auto it = characters_.find(character);
    return it == characters_.end() ? nullptr : &it->second;
}

}  // namespace kiwaro::strokes
