#pragma once
// Flash movies of format version 5: the tags our movies use, a reader and a writer.
// Coordinates are in twips (20 to a pixel). Fixed-point fields keep their raw integer form so
// that what is read writes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kiwaro::swf {

struct Rect {
    std::int32_t x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    bool operator==(const Rect&) const = default;
};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// 16.16 fixed point: 65536 is 1.0.
constexpr std::int32_t ToFixed(double v) { return static_cast<std::int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

struct Matrix {
    bool has_scale = false;
    std::int32_t scale_x = 65536, scale_y = 65536;  // 16.16
    bool has_rotate = false;
    std::int32_t rotate_skew0 = 0, rotate_skew1 = 0;  // 16.16
    std::int32_t translate_x = 0, translate_y = 0;    // twips
    bool operator==(const Matrix&) const = default;

    static Matrix Translate(std::int32_t x, std::int32_t y);
    // Turns by the angle (degrees, clockwise on screen) and scales, then moves.
    static Matrix RotateScale(double degrees, double scale, std::int32_t x, std::int32_t y);
};

// Colour transform with alpha: channel' = channel * mult / 256 + add.
struct ColorTransform {
    bool has_mult = false;
    std::int16_t mult_r = 256, mult_g = 256, mult_b = 256, mult_a = 256;  // 8.8
    bool has_add = false;
    std::int16_t add_r = 0, add_g = 0, add_b = 0, add_a = 0;
    bool operator==(const ColorTransform&) const = default;
};

struct FillStyle {  // solid fills only
    Rgba color;
    bool operator==(const FillStyle&) const = default;
};

struct LineStyle {
    std::uint16_t width = 20;  // twips
    Rgba color;
    bool operator==(const LineStyle&) const = default;
};

struct Styles {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    bool operator==(const Styles&) const = default;
};

struct Point {
    std::int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Style indices count from 1 into the current style arrays; 0 means none.
struct StyleChange {
    std::optional<Point> move_to;  // absolute, from the shape's origin
    std::optional<std::uint32_t> fill0, fill1, line;
    std::optional<Styles> new_styles;  // replaces the current arrays (DefineShape2 and 3)
    bool operator==(const StyleChange&) const = default;
};

struct StraightEdge {
    std::int32_t dx = 0, dy = 0;
    bool operator==(const StraightEdge&) const = default;
};

struct CurvedEdge {  // quadratic: control point, then anchor, each relative to the one before
    std::int32_t control_dx = 0, control_dy = 0, anchor_dx = 0, anchor_dy = 0;
    bool operator==(const CurvedEdge&) const = default;
};

using ShapeRecord = std::variant<StyleChange, StraightEdge, CurvedEdge>;

struct DefineShape {
    int version = 3;  // 1, 2 or 3: the tag DefineShape, DefineShape2 or DefineShape3
    std::uint16_t id = 0;
    Rect bounds;
    Styles styles;
    std::vector<ShapeRecord> records;
    bool operator==(const DefineShape&) const = default;
};

struct ShowFrame {
    bool operator==(const ShowFrame&) const = default;
};

struct SetBackgroundColor {
    Rgba color;  // alpha is not stored
    bool operator==(const SetBackgroundColor&) const = default;
};

enum class SoundFormat : std::uint8_t { RawNative = 0, Adpcm = 1, Mp3 = 2, RawLittleEndian = 3 };

struct DefineSound {
    std::uint16_t id = 0;
    SoundFormat format = SoundFormat::Mp3;
    std::uint8_t rate = 1;  // 0: 5512 Hz, 1: 11025, 2: 22050, 3: 44100
    bool sixteen_bit = true;
    bool stereo = false;
    std::uint32_t sample_count = 0;
    std::vector<std::byte> data;  // for MP3: the 16-bit seek samples, then the frames
    bool operator==(const DefineSound&) const = default;

    int SampleRate() const { return rate == 0 ? 5512 : 11025 << (rate - 1); }
};

struct EnvelopePoint {
    std::uint32_t position44 = 0;
    std::uint16_t left = 0, right = 0;
    bool operator==(const EnvelopePoint&) const = default;
};

struct StartSound {
    std::uint16_t sound_id = 0;
    bool stop = false;
    bool no_multiple = false;
    std::optional<std::uint32_t> in_point, out_point;
    std::optional<std::uint16_t> loop_count;
    std::optional<std::vector<EnvelopePoint>> envelope;
    bool operator==(const StartSound&) const = default;
};

struct PlaceObject2 {
    std::uint16_t depth = 1;
    bool move = false;  // changes the object at the depth instead of placing a new one
    std::optional<std::uint16_t> character_id;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> color_transform;
    std::optional<std::uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<std::uint16_t> clip_depth;  // a mask for the depths above it up to this one
    std::optional<std::vector<std::byte>> clip_actions;  // kept as bytes, never run
    bool operator==(const PlaceObject2&) const = default;
};

struct RemoveObject2 {
    std::uint16_t depth = 1;
    bool operator==(const RemoveObject2&) const = default;
};

// A tag this library does not model, kept whole so a round trip writes it back.
struct RawTag {
    std::uint16_t code = 0;
    std::vector<std::byte> body;
    bool operator==(const RawTag&) const = default;
};

struct Tag;

struct DefineSprite {
    std::uint16_t id = 0;
    std::uint16_t frame_count = 0;
    std::vector<Tag> tags;  // its own timeline, without the closing End
    bool operator==(const DefineSprite&) const;
};

using TagVariant = std::variant<ShowFrame, DefineShape, SetBackgroundColor, DefineSound, StartSound,
                                PlaceObject2, RemoveObject2, DefineSprite, RawTag>;

struct Tag : TagVariant {
    using TagVariant::TagVariant;
    bool operator==(const Tag& other) const {
        return static_cast<const TagVariant&>(*this) == static_cast<const TagVariant&>(other);
    }
};

inline bool DefineSprite::operator==(const DefineSprite& o) const {
    return id == o.id && frame_count == o.frame_count && tags == o.tags;
}

struct Movie {
    std::uint8_t version = 5;
    Rect frame_size{0, 10000, 0, 8000};
    std::uint16_t frame_rate = 12 * 256;  // 8.8 frames a second
    std::uint16_t frame_count = 1;
    std::vector<Tag> tags;  // the main timeline, without the closing End
    bool operator==(const Movie&) const = default;

    double FramesPerSecond() const { return frame_rate / 256.0; }
};

// The largest movie (uncompressed) the reader accepts; a header that claims more is refused.
inline constexpr std::uint32_t kMaxMovieBytes = 16u << 20;

// Reads a whole FWS or CWS file. Throws kiwaro::Failure with a description when the bytes are not
// a movie, are cut short, or hold a damaged tag. Tags it does not model come back as RawTag; a
// DefineShape with fills it cannot model comes back as RawTag too.
Movie Read(std::span<const std::byte> file);

// Writes a movie with the smallest bit fields; compressed gives CWS (zlib), otherwise FWS.
// Throws kiwaro::Failure when a value does not fit its field.
std::vector<std::byte> Write(const Movie& movie, bool compressed);

}  // namespace kiwaro::swf
