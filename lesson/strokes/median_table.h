#pragma once
// The pen's way through every stroke of every character the lists hold, as the program carries
// it: a compact table made at build time from the stroke data (after our stroke-order
// corrections), read back here.
#include <cstddef>
#include <map>
#include <span>
#include <vector>

namespace kiwaro::strokes {

// A place in the character's box: 0 to 1 across and down from the top-left corner.
struct Point {
    double x = 0, y = 0;
};
using Polyline = std::vector<Point>;
// The medians of one character's strokes, in writing order.
using Medians = std::vector<Polyline>;

// Table bytes: "KSM1", then per character (ascending code points) its code point (4 bytes,
// little-endian), its number of strokes (1 byte) and per stroke the number of points (1 byte)
// followed by that many x, y pairs of bytes (0 to 255 across the box). Throws Failure when a
// character has more than 255 strokes or a stroke fewer than 2 or more than 255 points.
std::vector<std::byte> EncodeMedianTable(const std::map<char32_t, Medians>& characters);

class MedianTable {
public:
    MedianTable() = default;
    // Throws Failure, naming what is wrong, on bytes that are not such a table.
    explicit MedianTable(std::span<const std::byte> bytes);
    // The character's medians; null when the table does not hold it.
    const Medians* Find(char32_t character) const;
    std::size_t size() const { return characters_.size(); }
    const std::map<char32_t, Medians>& All() const { return characters_; }

private:
    std::map<char32_t, Medians> characters_;
};

// The table among the program's resources ("STROKES" 101), read once; an empty table when the
// program carries none. Throws Failure when it is damaged.
const MedianTable& ProgramMedians();

}  // namespace kiwaro::strokes
