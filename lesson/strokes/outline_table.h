#pragma once
// The filled outline of every stroke of every character the lists hold, as the program carries
// it: a compact table made at build time from the stroke data (after our stroke-order
// corrections), read back here for the practice sheets.
#include <QByteArray>
#include <QPainterPath>
#include <map>
#include <span>
#include <vector>

namespace kiwaro::strokes {

// The data's box: outlines are in whole units of a 1024-unit square, y down, top at 0.
inline constexpr int kOutlineBox = 1024;
// The outlines of one character's strokes, in writing order, each a closed path (winding fill).
using Outlines = std::vector<QPainterPath>;

// Table bytes: "KSO1" then the zlib-compressed body (qCompress). The body holds per character
// (ascending code points) its code point and its number of strokes, and per stroke its pieces:
// an opcode byte (1 move, 2 line, 3 quadratic, 4 cubic, 0 the stroke's end) followed by its
// points, each as the change from the pen's last point, x then y, zigzag varints in whole units.
// The points are rounded to whole units: the stroke data has no finer ones. Throws Failure on a
// character without strokes.
QByteArray EncodeOutlineTable(const std::map<char32_t, Outlines>& characters);

class OutlineTable {
public:
    OutlineTable() = default;
    // Throws Failure, naming what is wrong, on bytes that are not such a table. Every character
    // is checked here; its paths are made when it is asked for.
    explicit OutlineTable(std::span<const std::byte> bytes);
    // The character's outlines; empty when the table does not hold it.
    Outlines Find(char32_t character) const;
    std::size_t size() const { return index_.size(); }

private:
    QByteArray body_;
    struct Place {
        qsizetype at;  // where the character's strokes start in body_
        unsigned strokes;
    };
    std::map<char32_t, Place> index_;
};

// The table among the program's resources ("STROKES" 102), read once; an empty table when the
// program carries none. Throws Failure when it is damaged.
const OutlineTable& ProgramOutlines();

}  // namespace kiwaro::strokes
