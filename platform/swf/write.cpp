// The writer: every bit field gets the fewest bits that hold its values.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/failure/failure.h"
#include "platform/swf/bits.h"
#include "platform/swf/swf.h"
#include "platform/swf/tag_codes.h"

namespace kiwaro::swf {
namespace {

using detail::BitWriter;
using detail::SignedBitsFor;

// Every writer failure ends here; the thrown Failure carries the reason behind a common prefix,
// and callers rely on [[noreturn]] so that nothing after the call runs.
[[noreturn]] void CannotWrite(const QString& why) {
    throw Failure(QStringLiteral("Cannot write the movie: %1").arg(why));
}

// A rectangle starts and ends on a byte boundary, so the writer aligns on both sides. All four
// fields share one width n, stored in 5 bits; that is why 31 is the cap. For example, x_max =
// 11000 is below 2^14 and needs 15 signed bits, so every field takes 15 bits.
void WriteRect(BitWriter& w, const Rect& r) {
    w.Align();
    int n = SignedBitsFor({r.x_min, r.x_max, r.y_min, r.y_max}, 31, "a rectangle");
    w.UB(static_cast<std::uint32_t>(n), 5);
    w.SB(r.x_min, n);
    w.SB(r.x_max, n);
    w.SB(r.y_min, n);
    w.SB(r.y_max, n);
    w.Align();
}

// The matrix has three parts, each with its own 5-bit width. Scale and rotation are optional, and
// each is announced by a 1-bit flag before its width. Translation is always present, even when it
// is zero.
void WriteMatrix(BitWriter& w, const Matrix& m) {
    w.Align();
    w.UB(m.has_scale, 1);
    if (m.has_scale) {
        int n = SignedBitsFor({m.scale_x, m.scale_y}, 31, "a matrix scale");
        w.UB(static_cast<std::uint32_t>(n), 5);
        w.SB(m.scale_x, n);
        w.SB(m.scale_y, n);
    }
    w.UB(m.has_rotate, 1);
    if (m.has_rotate) {
        int n = SignedBitsFor({m.rotate_skew0, m.rotate_skew1}, 31, "a matrix rotation");
        w.UB(static_cast<std::uint32_t>(n), 5);
        w.SB(m.rotate_skew0, n);
        w.SB(m.rotate_skew1, n);
    }
    int n = SignedBitsFor({m.translate_x, m.translate_y}, 31, "a matrix translation");
    w.UB(static_cast<std::uint32_t>(n), 5);
    w.SB(m.translate_x, n);
    w.SB(m.translate_y, n);
    w.Align();
}

// Both flags come first, add before mult, but the values follow in the order mult, then add. One
// 4-bit width serves both groups, which caps it at 15. Example: a mult of 256 needs 10 bits and an
// add of 255 needs 9, so n = 10 and all eight values are written in 10 bits. With neither group
// present, a width of 0 is written and nothing follows.
void WriteColorTransform(BitWriter& w, const ColorTransform& c) {
    w.Align();
    w.UB(c.has_add, 1);
    w.UB(c.has_mult, 1);
    int mult = c.has_mult ? SignedBitsFor({c.mult_r, c.mult_g, c.mult_b, c.mult_a}, 15, "a colour transform") : 0;
    int add = c.has_add ? SignedBitsFor({c.add_r, c.add_g, c.add_b, c.add_a}, 15, "a colour transform") : 0;
    int n = std::max(mult, add);
    w.UB(static_cast<std::uint32_t>(n), 4);
    if (c.has_mult) {
        for (std::int16_t v : {c.mult_r, c.mult_g, c.mult_b, c.mult_a}) w.SB(v, n);
    }
    if (c.has_add) {
        for (std::int16_t v : {c.add_r, c.add_g, c.add_b, c.add_a}) w.SB(v, n);
    }
    w.Align();
}

// Three bytes, or four when alpha is asked for. WriteStyles asks for alpha only in DefineShape3.
void WriteColor(BitWriter& w, const Rgba& c, bool alpha) {
    w.U8(c.r);
    w.U8(c.g);
    w.U8(c.b);
    if (alpha) w.U8(c.a);
}

// Counts below 255 fit in one byte. Larger counts in versions 2 and 3 take the escape byte 0xFF
// followed by a 16-bit count. Example: 300 fills in DefineShape2 are written as FF then 300, while
// in DefineShape they fail. Version 3 writes exactly 255 as FF 00FF.
void WriteStyleCount(BitWriter& w, std::size_t n, int version) {
    // DefineShape has no extended count: its 0xFF means 255 styles.
    if (n < 0xFF || (version == 1 && n == 0xFF)) {
        w.U8(static_cast<std::uint8_t>(n));
    } else if (version >= 2 && n <= 0xFFFF) {
        w.U8(0xFF);
        w.U16(static_cast<std::uint16_t>(n));
    } else {
        CannotWrite(QStringLiteral("%1 styles are too many for DefineShape%2").arg(n).arg(version == 1 ? QString() : QString::number(version)));
    }
}

// Every fill is written as a solid fill (type byte 0x00) with its colour. Every line is written as
// a 16-bit width and a colour. The fill array comes before the line array, each preceded by its
// count.
void WriteStyles(BitWriter& w, const Styles& s, int version) {
    WriteStyleCount(w, s.fills.size(), version);
    for (const FillStyle& f : s.fills) {
        w.U8(0x00);
        WriteColor(w, f.color, version >= 3);
    }
    WriteStyleCount(w, s.lines.size(), version);
    for (const LineStyle& l : s.lines) {
        w.U16(l.width);
        WriteColor(w, l.color, version >= 3);
    }
}

// The index widths of the style scope that starts at records[from]: wide enough for the arrays'
// counts and for every index written in the scope, up to and including the record that brings
// the next arrays (its indices are written with the old widths).
std::pair<int, int> ScopeBits(const Styles& styles, const std::vector<ShapeRecord>& records, std::size_t from) {
    // The counts start the maximum, so the width can always state the highest index the arrays
    // offer, even if no record uses it.
    std::uint32_t fill = static_cast<std::uint32_t>(styles.fills.size());
    std::uint32_t line = static_cast<std::uint32_t>(styles.lines.size());
    for (std::size_t i = from; i < records.size(); ++i) {
        const auto* change = std::get_if<StyleChange>(&records[i]);
        if (!change) continue;
        fill = std::max({fill, change->fill0.value_or(0), change->fill1.value_or(0)});
        line = std::max(line, change->line.value_or(0));
        // The record that brings new arrays still counts toward this scope, because its own
        // indices are written before the new widths.
        if (change->new_styles) break;
    }
    int fill_bits = detail::UnsignedBits(fill);
    int line_bits = detail::UnsignedBits(line);
    // Each width goes into a 4-bit field, so 15 bits is the most it can state.
    if (fill_bits > 15 || line_bits > 15) {
        CannotWrite(QStringLiteral("a style index is too large"));
    }
    return {fill_bits, line_bits};
}

// The edge width is stored as n - 2 in 4 bits, which gives a floor of 2 and a ceiling of 17.
// Example: dx = 3, dy = 0 needs 3 signed bits, so n = 3 and the stored field is 1.
int EdgeBits(std::initializer_list<std::int32_t> values) {
    return std::max(2, SignedBitsFor(values, 17, "an edge"));
}

// The version is checked before anything is written. After the id, bounds and first style arrays
// come the first scope's two index widths, then the records, then a six-zero-bit end record. Each
// new_styles record restarts the widths mid-stream.
void WriteShape(BitWriter& w, const DefineShape& shape) {
    if (shape.version < 1 || shape.version > 3) {
        CannotWrite(QStringLiteral("there is no DefineShape version %1").arg(shape.version));
    }
    w.U16(shape.id);
    WriteRect(w, shape.bounds);
    WriteStyles(w, shape.styles, shape.version);
    // The first scope covers the top-level styles and every record up to and including the first
    // one that brings new arrays.
    auto [fill_bits, line_bits] = ScopeBits(shape.styles, shape.records, 0);
    w.UB(static_cast<std::uint32_t>(fill_bits), 4);
    w.UB(static_cast<std::uint32_t>(line_bits), 4);
    for (std::size_t i = 0; i < shape.records.size(); ++i) {
        const ShapeRecord& record = shape.records[i];
        if (const auto* c = std::get_if<StyleChange>(&record)) {
            std::uint32_t flags = (c->move_to ? 1u : 0u) | (c->fill0 ? 2u : 0u) | (c->fill1 ? 4u : 0u) |
                                  (c->line ? 8u : 0u) | (c->new_styles ? 16u : 0u);
            if (flags == 0) continue;  // it changes nothing, and six zero bits would end the shape
            // A leading 0 bit marks a non-edge record. The five flags follow with new_styles as
            // the highest bit, so it is written first.
            w.UB(0, 1);
            w.UB(flags, 5);
            if (c->move_to) {
                // A move carries its own 5-bit width, independent of the edge widths.
                int n = SignedBitsFor({c->move_to->x, c->move_to->y}, 31, "a move");
                w.UB(static_cast<std::uint32_t>(n), 5);
                w.SB(c->move_to->x, n);
                w.SB(c->move_to->y, n);
            }
            // Style indices use the widths of the current scope.
            if (c->fill0) w.UB(*c->fill0, fill_bits);
            if (c->fill1) w.UB(*c->fill1, fill_bits);
            if (c->line) w.UB(*c->line, line_bits);
            if (c->new_styles) {
                WriteStyles(w, *c->new_styles, shape.version);
                // The scan starts after this record, because this record's indices have already
                // gone out in the old widths. The new widths follow the new arrays directly.
                std::tie(fill_bits, line_bits) = ScopeBits(*c->new_styles, shape.records, i + 1);
                w.UB(static_cast<std::uint32_t>(fill_bits), 4);
                w.UB(static_cast<std::uint32_t>(line_bits), 4);
            }
        } else if (const auto* e = std::get_if<StraightEdge>(&record)) {
            int n = EdgeBits({e->dx, e->dy});
            // The first bit marks an edge and the second marks it as straight.
            w.UB(1, 1);
            w.UB(1, 1);
            w.UB(static_cast<std::uint32_t>(n - 2), 4);
            // The general form is used only when both deltas are non-zero. Otherwise one flag bit
            // picks vertical or horizontal and only one delta is stored. An edge with dx = dy = 0
            // takes the vertical form with dy = 0.
            if (e->dx != 0 && e->dy != 0) {
                w.UB(1, 1);
                w.SB(e->dx, n);
                w.SB(e->dy, n);
            } else if (e->dx == 0) {
                w.UB(0, 1);
                w.UB(1, 1);
                w.SB(e->dy, n);
            } else {
                w.UB(0, 1);
                w.UB(0, 1);
                w.SB(e->dx, n);
            }
        } else {
            const auto& q = std::get<CurvedEdge>(record);
            int n = EdgeBits({q.control_dx, q.control_dy, q.anchor_dx, q.anchor_dy});
            // Edge bit 1 followed by straight bit 0 marks a curve. All four deltas share the one
            // width.
            w.UB(1, 1);
            w.UB(0, 1);
            w.UB(static_cast<std::uint32_t>(n - 2), 4);
            w.SB(q.control_dx, n);
            w.SB(q.control_dy, n);
            w.SB(q.anchor_dx, n);
            w.SB(q.anchor_dy, n);
        }
    }
    // The end record is six zero bits. Aligning afterwards makes the tag body end on a whole byte.
    w.UB(0, 6);
    w.Align();
}

// Two zero bits lead, then the stop and no-multiple flags, then four presence flags from envelope
// down to in point. The optional fields follow in the reverse order, in point first.
void WriteStartSound(BitWriter& w, const StartSound& s) {
    w.U16(s.sound_id);
    w.UB(0, 2);
    w.UB(s.stop, 1);
    w.UB(s.no_multiple, 1);
    w.UB(s.envelope.has_value(), 1);
    w.UB(s.loop_count.has_value(), 1);
    w.UB(s.out_point.has_value(), 1);
    w.UB(s.in_point.has_value(), 1);
    if (s.in_point) w.U32(*s.in_point);
    if (s.out_point) w.U32(*s.out_point);
    if (s.loop_count) w.U16(*s.loop_count);
    if (s.envelope) {
        // The point count is a single byte, so more than 255 points cannot be stated.
        if (s.envelope->size() > 0xFF) CannotWrite(QStringLiteral("a sound envelope has more than 255 points"));
        w.U8(static_cast<std::uint8_t>(s.envelope->size()));
        for (const EnvelopePoint& p : *s.envelope) {
            w.U32(p.position44);
            w.U16(p.left);
            w.U16(p.right);
        }
    }
}

// One flag bit per optional field, from move (0x01) up to clip actions (0x80). The fields follow
// in flag order after the depth. The move flag has no field of its own.
void WritePlaceObject2(BitWriter& w, const PlaceObject2& p) {
    std::uint8_t flags = static_cast<std::uint8_t>(
        (p.move ? 0x01 : 0) | (p.character_id ? 0x02 : 0) | (p.matrix ? 0x04 : 0) | (p.color_transform ? 0x08 : 0) |
        (p.ratio ? 0x10 : 0) | (p.name ? 0x20 : 0) | (p.clip_depth ? 0x40 : 0) | (p.clip_actions ? 0x80 : 0));
    w.U8(flags);
    w.U16(p.depth);
    if (p.character_id) w.U16(*p.character_id);
    if (p.matrix) WriteMatrix(w, *p.matrix);
    if (p.color_transform) WriteColorTransform(w, *p.color_transform);
    if (p.ratio) w.U16(*p.ratio);
    if (p.name) {
        // The name is written with a terminating zero byte, so an inner zero would end it early.
        if (p.name->find('\0') != std::string::npos) CannotWrite(QStringLiteral("an object name holds a zero byte"));
        w.Bytes(std::as_bytes(std::span(*p.name)));
        w.U8(0);
    }
    if (p.clip_depth) w.U16(*p.clip_depth);
    if (p.clip_actions) w.Bytes(*p.clip_actions);
}

// Format, rate and the two sample flags share one byte of 4, 2, 1 and 1 bits. The masks keep each
// value inside its own field.
void WriteDefineSound(BitWriter& w, const DefineSound& s) {
    w.U16(s.id);
    w.UB(static_cast<std::uint32_t>(s.format) & 0xFu, 4);
    w.UB(s.rate & 3u, 2);
    w.UB(s.sixteen_bit, 1);
    w.UB(s.stereo, 1);
    w.U32(s.sample_count);
    w.Bytes(s.data);
}

// Declared ahead because a sprite's body holds its own tag list, so WriteOneTag and WriteTags call
// each other.
void WriteTags(BitWriter& out, const std::vector<Tag>& tags);

// A short header packs the code into the top 10 bits and the length into the low 6. Length 0x3F is
// reserved to announce the long form, which adds a 32-bit length. Example: a 63-byte body takes
// the long form, 0x3F followed by 63, and a 62-byte body fits the short one.
void WriteTag(BitWriter& out, std::uint16_t code, const std::vector<std::byte>& body) {
    if (body.size() < 0x3F) {
        out.U16(static_cast<std::uint16_t>(code << 6 | body.size()));
    } else {
        out.U16(static_cast<std::uint16_t>(code << 6 | 0x3F));
        out.U32(static_cast<std::uint32_t>(body.size()));
    }
    out.Bytes(body);
}

// The body is built in its own writer first, because the header must state its length before the
// body is written.
void WriteOneTag(BitWriter& out, const Tag& tag) {
    BitWriter w;
    std::uint16_t code = std::visit(
        [&](const auto& t) -> std::uint16_t {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, ShowFrame>) {
                return detail::kShowFrame;
            } else if constexpr (std::is_same_v<T, DefineShape>) {
                WriteShape(w, t);
                return t.version == 1 ? detail::kDefineShape : t.version == 2 ? detail::kDefineShape2 : detail::kDefineShape3;
            } else if constexpr (std::is_same_v<T, SetBackgroundColor>) {
                WriteColor(w, t.color, false);
                return detail::kSetBackgroundColor;
            } else if constexpr (std::is_same_v<T, DefineSound>) {
                WriteDefineSound(w, t);
                return detail::kDefineSound;
            } else if constexpr (std::is_same_v<T, StartSound>) {
                WriteStartSound(w, t);
                return detail::kStartSound;
            } else if constexpr (std::is_same_v<T, PlaceObject2>) {
                WritePlaceObject2(w, t);
                return detail::kPlaceObject2;
            } else if constexpr (std::is_same_v<T, RemoveObject2>) {
                w.U16(t.depth);
                return detail::kRemoveObject2;
            } else if constexpr (std::is_same_v<T, DefineSprite>) {
                w.U16(t.id);
                w.U16(t.frame_count);
                // The sprite's inner tags end with their own End tag inside the sprite body.
                WriteTags(w, t.tags);
                return detail::kDefineSprite;
            } else {
                // An End tag kept here would end the list early, and codes above 0x3FF do not fit
                // the header's 10 bits.
                if (t.code == detail::kEnd || t.code > 0x3FF) {
                    CannotWrite(QStringLiteral("%1 is no tag code to keep").arg(t.code));
                }
                w.Bytes(t.body);
                return t.code;
            }
        },
        static_cast<const TagVariant&>(tag));
    WriteTag(out, code, w.Data());
}

void WriteTags(BitWriter& out, const std::vector<Tag>& tags) {
    for (const Tag& tag : tags) {
        WriteOneTag(out, tag);
    }
    out.U16(0);  // End
}

std::vector<std::byte> Deflate(std::span<const std::byte> data) {
    // compressBound gives room for the worst case. compress2 then lowers size to the bytes it
    // produced, and the vector is cut to that length.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::byte> out(size);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
        CannotWrite(QStringLiteral("zlib cannot compress it"));
    }
    out.resize(size);
    return out;
}

}  // namespace

Matrix Matrix::Translate(std::int32_t x, std::int32_t y) {
    Matrix m;
    m.translate_x = x;
    m.translate_y = y;
    return m;
}

// The matrix is a rotation scaled uniformly, with cos on the diagonal and ±sin on the skews.
// Example: 90 degrees at scale 1 gives c ≈ 0 and s = 1, so skew0 = ToFixed(1) and skew1 =
// ToFixed(-1), which maps x' = -y and y' = x.
Matrix Matrix::RotateScale(double degrees, double scale, std::int32_t x, std::int32_t y) {
    constexpr double kPi = 3.14159265358979323846;
    double a = degrees * kPi / 180.0;
    Matrix m = Translate(x, y);
    double c = std::cos(a) * scale;
    double s = std::sin(a) * scale;
    m.has_scale = true;
    m.scale_x = ToFixed(c);
    m.scale_y = ToFixed(c);
    m.has_rotate = true;
    // x' = scale_x * x + skew1 * y; y' = skew0 * x + scale_y * y
    m.rotate_skew0 = ToFixed(s);
    m.rotate_skew1 = ToFixed(-s);
    return m;
}

// The body is built before the header, because the header's length counts the 8 header bytes plus
// the uncompressed body. That holds even when the body is compressed. The limit is checked against
// this length before any output is made.
std::vector<std::byte> Write(const Movie& movie, bool compressed) {
    BitWriter body;
    WriteRect(body, movie.frame_size);
    body.U16(movie.frame_rate);
    body.U16(movie.frame_count);
    WriteTags(body, movie.tags);
    std::size_t length = body.Data().size() + detail::kHeaderBytes;
    if (length > kMaxMovieBytes) {
        CannotWrite(QStringLiteral("it would hold %1 bytes, more than the %2 a movie may have").arg(length).arg(kMaxMovieBytes));
    }
    BitWriter out;
    out.U8(compressed ? 'C' : 'F');
    out.U8('W');
    out.U8('S');
    out.U8(movie.version);
    out.U32(static_cast<std::uint32_t>(length));
    if (compressed) {
        // Only what follows the 8-byte header is compressed; the 'C' signature tells the reader
        // so.
        out.Bytes(Deflate(body.Data()));
    } else {
        out.Bytes(body.Data());
    }
    return std::move(out.Data());
}

}  // namespace kiwaro::swf
