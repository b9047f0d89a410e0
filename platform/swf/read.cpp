// The reader: every count and length is checked against the bytes present before it is used.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/failure/failure.h"
#include "platform/swf/bits.h"
#include "platform/swf/swf.h"
#include "platform/swf/tag_codes.h"

namespace kiwaro::swf {
namespace {

using detail::BitReader;

[[noreturn]] void Damaged(const QString& what) {
    throw Failure(QStringLiteral("The movie is damaged: %1").arg(what));
}

// A shape with fills this library does not model is kept as a raw tag instead.
struct Unmodelled {};

// One allowance for the whole read, sprites included: every tag, shape record and declared style
// is charged against kMaxRecords.
class Budget {
public:
    void Take(std::size_t n = 1) {
        if (n > left_) {
            Damaged(QStringLiteral("it holds more than %1 tags and shape records").arg(detail::kMaxRecords));
        }
        left_ -= n;
    }

private:
    std::size_t left_ = detail::kMaxRecords;
};

Rect ReadRect(BitReader& r) {
    // A RECT starts on a byte boundary, and one 5-bit width serves all four fields; with width 0,
    // every field reads as 0.
    r.Align();
    int n = static_cast<int>(r.UB(5));
    Rect rect;
    rect.x_min = r.SB(n);
    rect.x_max = r.SB(n);
    rect.y_min = r.SB(n);
    rect.y_max = r.SB(n);
    r.Align();
    return rect;
}

Matrix ReadMatrix(BitReader& r) {
    r.Align();
    Matrix m;
    m.has_scale = r.UB(1) != 0;
    if (m.has_scale) {
        int n = static_cast<int>(r.UB(5));
        m.scale_x = r.SB(n);
        m.scale_y = r.SB(n);
    }
    m.has_rotate = r.UB(1) != 0;
    if (m.has_rotate) {
        int n = static_cast<int>(r.UB(5));
        m.rotate_skew0 = r.SB(n);
        m.rotate_skew1 = r.SB(n);
    }
    // The translate fields are present even when scale and rotate are absent.
    int n = static_cast<int>(r.UB(5));
    m.translate_x = r.SB(n);
    m.translate_y = r.SB(n);
    r.Align();
    return m;
}

ColorTransform ReadColorTransform(BitReader& r) {
    r.Align();
    ColorTransform cx;
    cx.has_add = r.UB(1) != 0;
    cx.has_mult = r.UB(1) != 0;
    int n = static_cast<int>(r.UB(4));
    // The 4-bit width is at most 15, so each signed field fits in int16.
    auto field = [&] { return static_cast<std::int16_t>(r.SB(n)); };
    // The flags come add first, but the fields come multiply first.
    if (cx.has_mult) {
        cx.mult_r = field();
        cx.mult_g = field();
        cx.mult_b = field();
        cx.mult_a = field();
    }
    if (cx.has_add) {
        cx.add_r = field();
        cx.add_g = field();
        cx.add_b = field();
        cx.add_a = field();
    }
    r.Align();
    return cx;
}

Rgba ReadColor(BitReader& r, bool alpha) {
    Rgba c;
    c.r = r.U8();
    c.g = r.U8();
    c.b = r.U8();
    c.a = alpha ? r.U8() : 255;
    return c;
}

std::size_t ReadStyleCount(BitReader& r, int version) {
    std::size_t n = r.U8();
    // From DefineShape2 on, 0xFF escapes to a 16-bit count; in a version-1 shape it is a plain
    // count of 255.
    if (n == 0xFF && version >= 2) {
        n = r.U16();
    }
    return n;
}

Styles ReadStyles(BitReader& r, int version, Budget& budget) {
    Styles s;
    std::size_t fills = ReadStyleCount(r, version);
    // Charged before the loop, so a large declared count is refused before any of its entries are
    // read.
    budget.Take(fills);
    for (std::size_t i = 0; i < fills; ++i) {
        // Only fill type 0x00 (solid) is modelled; any other type abandons the shape, and ReadTag
        // keeps the tag as RawTag.
        if (r.U8() != 0x00) {
            throw Unmodelled{};
        }
        s.fills.push_back({ReadColor(r, version >= 3)});
    }
    std::size_t lines = ReadStyleCount(r, version);
    budget.Take(lines);
    for (std::size_t i = 0; i < lines; ++i) {
        LineStyle line;
        line.width = r.U16();
        line.color = ReadColor(r, version >= 3);
        s.lines.push_back(line);
    }
    return s;
}

DefineShape ReadShape(BitReader& r, int version, Budget& budget) {
    DefineShape shape;
    shape.version = version;
    shape.id = r.U16();
    shape.bounds = ReadRect(r);
    shape.styles = ReadStyles(r, version, budget);
    // These are the widths of the style indices in later style-change records; they are read again
    // whenever a record brings new styles.
    int fill_bits = static_cast<int>(r.UB(4));
    int line_bits = static_cast<int>(r.UB(4));
    for (;;) {
        budget.Take();
        if (r.UB(1) == 0) {
            // A non-edge record holds five flags: 1 move, 2 fill0, 4 fill1, 8 line, 16 new styles.
            // All clear ends the shape, and the fields follow in flag order.
            std::uint32_t flags = r.UB(5);
            if (flags == 0) {
                break;
            }
            StyleChange change;
            if (flags & 1u) {
                int n = static_cast<int>(r.UB(5));
                Point p;
                p.x = r.SB(n);
                p.y = r.SB(n);
                change.move_to = p;
            }
            if (flags & 2u) change.fill0 = r.UB(fill_bits);
            if (flags & 4u) change.fill1 = r.UB(fill_bits);
            if (flags & 8u) change.line = r.UB(line_bits);
            if (flags & 16u) {
                change.new_styles = ReadStyles(r, version, budget);
                fill_bits = static_cast<int>(r.UB(4));
                line_bits = static_cast<int>(r.UB(4));
            }
            shape.records.emplace_back(std::move(change));
        } else if (r.UB(1) == 1) {
            // Edge deltas take a 4-bit count plus 2, so 2 to 17 bits.
            int n = static_cast<int>(r.UB(4)) + 2;
            StraightEdge e;
            // A general line carries both deltas; otherwise a second flag picks vertical (dy only)
            // or horizontal (dx only).
            if (r.UB(1) == 1) {
                e.dx = r.SB(n);
                e.dy = r.SB(n);
            } else if (r.UB(1) == 1) {
                e.dy = r.SB(n);
            } else {
                e.dx = r.SB(n);
            }
            shape.records.emplace_back(e);
        } else {
            int n = static_cast<int>(r.UB(4)) + 2;
            CurvedEdge e;
            e.control_dx = r.SB(n);
            e.control_dy = r.SB(n);
            e.anchor_dx = r.SB(n);
            e.anchor_dy = r.SB(n);
            shape.records.emplace_back(e);
        }
    }
    return shape;
}

StartSound ReadStartSound(BitReader& r) {
    StartSound s;
    s.sound_id = r.U16();
    // Two reserved bits come first, then the flags from envelope down to in-point; their fields
    // come in the opposite order.
    r.UB(2);
    s.stop = r.UB(1) != 0;
    s.no_multiple = r.UB(1) != 0;
    bool envelope = r.UB(1) != 0;
    bool loops = r.UB(1) != 0;
    bool out_point = r.UB(1) != 0;
    bool in_point = r.UB(1) != 0;
    if (in_point) s.in_point = r.U32();
    if (out_point) s.out_point = r.U32();
    if (loops) s.loop_count = r.U16();
    if (envelope) {
        std::size_t n = r.U8();
        std::vector<EnvelopePoint> points;
        for (std::size_t i = 0; i < n; ++i) {
            EnvelopePoint p;
            p.position44 = r.U32();
            p.left = r.U16();
            p.right = r.U16();
            points.push_back(p);
        }
        s.envelope = std::move(points);
    }
    return s;
}

PlaceObject2 ReadPlaceObject2(BitReader& r) {
    PlaceObject2 p;
    // Each flag bit from 0x02 to 0x80 says whether its field follows, in bit order; 0x01 is the
    // move flag itself.
    std::uint8_t flags = r.U8();
    p.depth = r.U16();
    p.move = flags & 0x01;
    if (flags & 0x02) p.character_id = r.U16();
    if (flags & 0x04) p.matrix = ReadMatrix(r);
    if (flags & 0x08) p.color_transform = ReadColorTransform(r);
    if (flags & 0x10) p.ratio = r.U16();
    if (flags & 0x20) {
        std::string name;
        // The name ends at a NUL; if there is none, U8 throws at the end of the tag.
        for (;;) {
            auto c = static_cast<char>(r.U8());
            if (c == '\0') break;
            name.push_back(c);
        }
        p.name = std::move(name);
    }
    if (flags & 0x40) p.clip_depth = r.U16();
    if (flags & 0x80) {
        auto rest = r.Rest();
        p.clip_actions = std::vector<std::byte>(rest.begin(), rest.end());
    }
    return p;
}

DefineSound ReadDefineSound(BitReader& r) {
    DefineSound s;
    s.id = r.U16();
    // Format, rate, size and channels share one byte, and U32 then aligns. A format value with no
    // named enumerator is kept as read.
    s.format = static_cast<SoundFormat>(r.UB(4));
    s.rate = static_cast<std::uint8_t>(r.UB(2));
    s.sixteen_bit = r.UB(1) != 0;
    s.stereo = r.UB(1) != 0;
    s.sample_count = r.U32();
    auto rest = r.Rest();
    s.data.assign(rest.begin(), rest.end());
    return s;
}

std::vector<Tag> ReadTags(BitReader& r, Budget& budget, bool in_sprite);

Tag ReadTag(std::uint16_t code, std::span<const std::byte> body, Budget& budget, bool in_sprite) {
    // Each tag reads through its own reader over its body alone, so a field that overruns is
    // reported against that tag rather than read from the next one.
    BitReader r(body);
    switch (code) {
        case detail::kShowFrame:
            return ShowFrame{};
        case detail::kDefineShape:
        case detail::kDefineShape2:
        case detail::kDefineShape3: {
            int version = code == detail::kDefineShape ? 1 : code == detail::kDefineShape2 ? 2 : 3;
            try {
                return ReadShape(r, version, budget);
            } catch (const Unmodelled&) {
                // Leads to the RawTag below, which holds the whole body.
                break;
            }
            break;
        }
        case detail::kSetBackgroundColor:
            return SetBackgroundColor{ReadColor(r, false)};
        case detail::kDefineSound:
            return ReadDefineSound(r);
        case detail::kStartSound:
            return ReadStartSound(r);
        case detail::kPlaceObject2:
            return ReadPlaceObject2(r);
        case detail::kRemoveObject2:
            return RemoveObject2{r.U16()};
        case detail::kDefineSprite:
            // A sprite inside a sprite becomes RawTag, so the recursion below is only one level
            // deep.
            if (in_sprite) {
                break;  // sprites do not nest; kept whole
            }
            {
                DefineSprite sprite;
                sprite.id = r.U16();
                sprite.frame_count = r.U16();
                // This shares the budget, so sprite contents count toward the movie-wide total.
                sprite.tags = ReadTags(r, budget, true);
                return sprite;
            }
        default:
            break;
    }
    return RawTag{code, std::vector<std::byte>(body.begin(), body.end())};
}

// Tags up to End or the end of the bytes.
std::vector<Tag> ReadTags(BitReader& r, Budget& budget, bool in_sprite) {
    std::vector<Tag> tags;
    while (!r.AtEnd()) {
        budget.Take();
        std::uint16_t header = r.U16();
        // The top 10 bits are the code and the low 6 bits the length; a length of 0x3F means a
        // 32-bit length follows. Example: header 0x0040 is code 1 with length 0.
        auto code = static_cast<std::uint16_t>(header >> 6);
        std::size_t length = header & 0x3Fu;
        if (length == 0x3F) {
            length = r.U32();
        }
        // Checked before Bytes, so the message names the tag and both sizes.
        if (length > r.Remaining()) {
            Damaged(QStringLiteral("tag %1 claims %2 bytes, only %3 are left").arg(code).arg(length).arg(r.Remaining()));
        }
        auto body = r.Bytes(length);
        if (code == detail::kEnd) {
            break;
        }
        tags.push_back(ReadTag(code, body, budget, in_sprite));
    }
    return tags;
}

std::vector<std::byte> Inflate(std::span<const std::byte> packed, std::size_t expected) {
    // The output is sized to the header's claim, so one Z_FINISH call can never write more than
    // that.
    std::vector<std::byte> out(expected);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        throw Failure(QStringLiteral("Cannot read the movie: zlib does not start"));
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    std::size_t got = out.size() - z.avail_out;
    inflateEnd(&z);
    // Z_OK and Z_BUF_ERROR leave either the output full or the input used up; the length check
    // below decides whether that is damage.
    if (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR) {
        Damaged(QStringLiteral("its compressed data cannot be unpacked"));
    }
    if (got < expected) {
        // Both numbers add the header back, so they read as file lengths, the way the header's
        // length field counts them.
        Damaged(QStringLiteral("it is cut short: %1 of %2 bytes").arg(got + detail::kHeaderBytes).arg(expected + detail::kHeaderBytes));
    }
    return out;
}

}  // namespace

Movie Read(std::span<const std::byte> file) {
    auto byte = [&](std::size_t i) { return std::to_integer<unsigned char>(file[i]); };
    if (file.size() < detail::kHeaderBytes || (byte(0) != 'F' && byte(0) != 'C') || byte(1) != 'W' || byte(2) != 'S') {
        throw Failure(QStringLiteral("Not a Flash movie"));
    }
    bool compressed = byte(0) == 'C';
    Movie movie;
    movie.version = byte(3);
    // byte(7) is widened first, because an unsigned char promotes to int and 0x80 << 24 would
    // overflow it.
    std::uint32_t length = byte(4) | byte(5) << 8 | byte(6) << 16 | std::uint32_t{byte(7)} << 24;
    // The claim is capped before anything is allocated from it, and it must cover the header so
    // that body_length cannot wrap.
    if (length > kMaxMovieBytes) {
        throw Failure(QStringLiteral("The movie claims %1 bytes, more than the %2 a movie may have").arg(length).arg(kMaxMovieBytes));
    }
    if (length < detail::kHeaderBytes) {
        Damaged(QStringLiteral("its header gives a length of %1 bytes").arg(length));
    }
    std::size_t body_length = length - detail::kHeaderBytes;
    std::vector<std::byte> unpacked;
    std::span<const std::byte> body = file.subspan(detail::kHeaderBytes);
    if (compressed) {
        // An inflated byte costs at least about a thousandth of a packed byte; more is a lie.
        if (body_length / 1032 > body.size() + 64) {
            Damaged(QStringLiteral("it claims %1 bytes from %2 compressed ones").arg(length).arg(file.size()));
        }
        unpacked = Inflate(body, body_length);
        // unpacked must outlive body and the reader, which point into it.
        body = unpacked;
    } else if (body.size() < body_length) {
        Damaged(QStringLiteral("it is cut short: %1 of %2 bytes").arg(file.size()).arg(length));
    } else {
        // Bytes past the declared length are ignored.
        body = body.first(body_length);
    }

    BitReader r(body);
    Budget budget;
    // The frame rectangle, the 8.8 frame rate and the frame count come before the tags.
    movie.frame_size = ReadRect(r);
    movie.frame_rate = r.U16();
    movie.frame_count = r.U16();
    movie.tags = ReadTags(r, budget, false);
    return movie;
}

}  // namespace kiwaro::swf
