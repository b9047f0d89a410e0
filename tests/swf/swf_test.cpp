#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <string>

#include "platform/failure/failure.h"
#include "platform/swf/bits.h"
#include "platform/swf/shape_builder.h"
#include "platform/swf/swf.h"

namespace kiwaro::swf {
namespace {

std::vector<std::byte> Hex(std::string_view hex) {
    std::vector<std::byte> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::byte>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

std::string ToHex(std::span<const std::byte> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::byte b : bytes) {
        s += digits[std::to_integer<int>(b) >> 4];
        s += digits[std::to_integer<int>(b) & 15];
    }
    return s;
}

std::vector<std::byte> Counting(int n) {
    std::vector<std::byte> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<std::byte>(i));
    return v;
}

Movie Stage(std::vector<Tag> tags, std::uint16_t frames = 1) {
    Movie m;
    m.frame_count = frames;
    m.tags = std::move(tags);
    return m;
}

struct Fixture {
    const char* name;
    const char* hex;  // a whole FWS file, assembled bit by bit from the format's field layout
    Movie movie;
};

std::vector<Fixture> Fixtures() {
    std::vector<Fixture> f;
    f.push_back({"background and a frame", "465753051e000000780004e200000fa000000c01004302ffffff40000000",
                 Stage({SetBackgroundColor{{255, 255, 255, 255}}, ShowFrame{}})});
    {
        DefineShape s;
        s.version = 3;
        s.id = 1;
        s.bounds = {-20, 220, -20, 220};
        s.styles.fills = {{{255, 0, 0, 255}}, {{0, 0, 255, 128}}};
        s.styles.lines = {{40, {0, 0, 0, 255}}};
        StyleChange start;
        start.move_to = Point{0, 0};
        start.fill1 = 1;
        start.line = 1;
        StyleChange second;
        second.fill0 = 2;
        s.records = {start,
                     StraightEdge{200, 0},
                     StraightEdge{0, 200},
                     CurvedEdge{-100, 100, -100, -100},
                     StraightEdge{3, -2},
                     second};
        f.push_back({"DefineShape3: every edge kind, negative deltas, RGBA styles",
                     "4657530543000000780004e200000fa000000c01002a0801004fb1b9ec6e000200ff0000ff000000ff800128000000"
                     "00ff21340f7191bac89a719272731bc140000000",
                     Stage({s})});
    }
    {
        DefineShape s;
        s.version = 1;
        s.id = 2;
        s.styles.fills = {{{10, 20, 30, 255}}};
        StyleChange c;
        c.fill0 = 1;
        s.records = {c, StraightEdge{0, 0}};
        f.push_back({"DefineShape: RGB colours, an empty rectangle, a zero edge",
                     "4657530526000000780004e200000fa000000c01008d0002000001000a141e00100b82000000", Stage({s})});
    }
    {
        DefineShape s;
        s.version = 2;
        s.id = 3;
        s.styles.fills = {{{1, 2, 3, 255}}};
        StyleChange first;
        first.fill1 = 1;
        StyleChange renew;
        renew.line = 1;  // names a style of the new arrays, written with the old width
        renew.new_styles = Styles{{}, {{20, {9, 9, 9, 255}}}};
        s.records = {first, renew, StraightEdge{20, 0}};
        f.push_back({"DefineShape2: new styles in a style change",
                     "4657530530000000780004e200000fa000000c010097050300000100010203001112c40001140009090901d050000000",
                     Stage({s})});
    }
    {
        PlaceObject2 full;
        full.depth = 1;
        full.character_id = 1;
        Matrix m;
        m.has_scale = true;
        m.scale_x = 0x10000;
        m.scale_y = 0x8000;
        m.has_rotate = true;
        m.rotate_skew0 = -0x4000;
        m.rotate_skew1 = 0x4000;
        m.translate_x = 100;
        m.translate_y = -100;
        full.matrix = m;
        ColorTransform cx;
        cx.has_mult = true;
        cx.mult_r = 256;
        cx.mult_g = 128;
        cx.mult_b = 0;
        cx.mult_a = 64;
        cx.has_add = true;
        cx.add_r = -255;
        cx.add_g = 0;
        cx.add_b = 255;
        cx.add_a = 0;
        full.color_transform = cx;
        full.ratio = 7;
        full.name = "wheel";
        full.clip_depth = 3;
        PlaceObject2 move;
        move.depth = 1;
        move.move = true;
        move.matrix = Matrix{};
        f.push_back({"PlaceObject2 with every field, a move, RemoveObject2",
                     "4657530550000000780004e200000fa000000c0300a7067e01000100c90000200030c00040004324e0e9002000010301"
                     "000ff0000700776865656c000300400084060501000040000207010040000000",
                     Stage({full, ShowFrame{}, move, ShowFrame{}, RemoveObject2{1}, ShowFrame{}}, 3)});
    }
    {
        DefineSound d;
        d.id = 5;
        d.format = SoundFormat::Mp3;
        d.rate = 1;
        d.sixteen_bit = true;
        d.stereo = false;
        d.sample_count = 1152;
        d.data = Hex("0000fffb");
        StartSound once;
        once.sound_id = 5;
        once.no_multiple = true;
        StartSound every;
        every.sound_id = 5;
        every.in_point = 10;
        every.out_point = 1000;
        every.loop_count = 2;
        every.envelope = std::vector<EnvelopePoint>{{0, 0x8000, 0}};
        f.push_back({"DefineSound and StartSound with every option",
                     "4657530543000000780004e200000fa000000c01008b03050026800400000000fffbc303050010d60305000f0a0000"
                     "00e8030000020001000000000080000040000000",
                     Stage({d, once, every, ShowFrame{}})});
    }
    {
        PlaceObject2 inner;
        inner.character_id = 1;
        DefineSprite sprite;
        sprite.id = 7;
        sprite.frame_count = 2;
        sprite.tags = {inner, ShowFrame{}, RemoveObject2{1}, ShowFrame{}};
        PlaceObject2 outer;
        outer.character_id = 7;
        f.push_back({"DefineSprite with its own timeline",
                     "4657530537000000780004e200000fa000000c0100d5090700020085060201000100400002070100400000008506"
                     "020100070040000000",
                     Stage({sprite, outer, ShowFrame{}})});
    }
    f.push_back({"unknown tags kept whole; 62 bytes in a short header, 63 in a long one",
                 "46575305a2000000780004e200000fa000000c0100c20a61003e03000102030405060708090a0b0c0d0e0f1011121314"
                 "15161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3f033f0000000001"
                 "02030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132"
                 "333435363738393a3b3c3d3e40000000",
                 Stage({RawTag{43, Hex("6100")}, RawTag{12, Counting(62)}, RawTag{12, Counting(63)}, ShowFrame{}})});
    return f;
}

TEST(SwfFormat, FixturesReadToTheirStructuresAndWriteBackToTheSameBytes) {
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        auto bytes = Hex(f.hex);
        EXPECT_EQ(Read(bytes), f.movie);
        EXPECT_EQ(ToHex(Write(f.movie, false)), f.hex);
    }
}

TEST(SwfFormat, CompressedMoviesKeepTheUncompressedLengthAndReadBack) {
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        auto plain = Hex(f.hex);
        auto packed = Write(f.movie, true);
        ASSERT_GE(packed.size(), 8u);
        EXPECT_EQ(ToHex(std::span(packed).first(8)), "435753" + std::string(f.hex).substr(6, 10));
        std::vector<std::byte> unpacked(plain.size() - 8);
        uLongf size = unpacked.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &size,
                             reinterpret_cast<const Bytef*>(packed.data() + 8), packed.size() - 8),
                  Z_OK);
        EXPECT_EQ(ToHex(unpacked), std::string(f.hex).substr(16));
        EXPECT_EQ(Read(packed), f.movie);
    }
}

TEST(SwfFormat, StageRectangleUsesTheFewestBits) {
    struct Case {
        Rect rect;
        const char* hex;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, "00"},
        {{-1, -1, -1, -1}, "0f80"},
        {{1, -2, 0, 1}, "1308"},
        {{-(1 << 30), (1 << 30) - 1, 0, 0}, "fc00000007ffffffe00000000000000000"},
    };
    for (const Case& c : cases) {
        Movie m;
        m.frame_size = c.rect;
        auto bytes = Write(m, false);
        std::string hex = ToHex(bytes).substr(16);
        EXPECT_EQ(hex.substr(0, std::string(c.hex).size()), c.hex) << c.hex;
        EXPECT_EQ(Read(bytes).frame_size, c.rect) << c.hex;
    }
}

DefineShape EdgeShape(ShapeRecord edge) {
    DefineShape s;
    s.id = 1;
    s.records = {edge};
    return s;
}

PlaceObject2 Placed(Matrix m, ColorTransform cx) {
    PlaceObject2 p;
    p.character_id = 1;
    p.matrix = m;
    p.color_transform = cx;
    return p;
}

TEST(SwfFormat, ValuesAtTheLimitsOfTheirFieldsRoundTripAndOneBeyondIsRefused) {
    Matrix wide;
    wide.has_scale = wide.has_rotate = true;
    wide.scale_x = wide.rotate_skew0 = (1 << 30) - 1;
    wide.scale_y = wide.rotate_skew1 = -(1 << 30);
    wide.translate_x = -(1 << 30);
    wide.translate_y = (1 << 30) - 1;
    ColorTransform strong;
    strong.has_mult = strong.has_add = true;
    strong.mult_r = 16383;
    strong.add_a = -16384;
    const std::vector<Tag> fits = {
        EdgeShape(StraightEdge{65535, -65536}),
        EdgeShape(StraightEdge{0, -65536}),
        EdgeShape(CurvedEdge{-65536, 65535, 0, 1}),
        Placed(wide, strong),
    };
    for (const Tag& t : fits) {
        Movie m = Stage({t});
        EXPECT_EQ(Read(Write(m, false)), m);
    }

    Matrix too_far = Matrix::Translate(1 << 30, 0);
    Matrix lowest = Matrix::Translate(0, INT_MIN);
    ColorTransform too_strong;
    too_strong.has_add = true;
    too_strong.add_g = 16384;
    DefineShape far_move;
    StyleChange move;
    move.move_to = Point{0, 1 << 30};
    far_move.records = {move};
    const std::vector<Tag> beyond = {
        EdgeShape(StraightEdge{65536, 0}),
        EdgeShape(CurvedEdge{0, 0, -65537, 0}),
        Placed(too_far, {}),
        Placed(lowest, {}),
        Placed({}, too_strong),
        far_move,
    };
    for (const Tag& t : beyond) {
        EXPECT_THROW(Write(Stage({t}), false), Failure);
    }
    Movie huge_stage;
    huge_stage.frame_size.x_max = 1 << 30;
    EXPECT_THROW(Write(huge_stage, false), Failure);
}

TEST(SwfFormat, ReaderRefusesWhatIsNotAWholeMovie) {
    const std::string background = Fixtures()[0].hex;
    auto deflated = Write(Fixtures()[1].movie, true);
    std::string cws = ToHex(deflated);
    struct Case {
        const char* why;
        std::string hex;
    };
    const Case cases[] = {
        {"empty", ""},
        {"shorter than a header", "465753051e"},
        {"another signature", "5a" + background.substr(2)},
        {"claims 4 GB", "46575305ffffffff780004e200000fa000000c01004302ffffff40000000"},
        {"length below the header", "4657530504000000780004e200000fa000000c01004302ffffff40000000"},
        {"plain file cut short", background.substr(0, background.size() - 4)},
        {"tag longer than what is left", "465753051a000000780004e200000fa000000c01004a02ffffff"},
        {"long tag header cut short", "4657530519000000780004e200000fa000000c01007f020900"},
        {"compressed data damaged", cws.substr(0, 16) + "00112233445566778899aabbccddeeff"},
        {"compressed data cut short", cws.substr(0, cws.size() - 20)},
        {"compressed, claiming far more than the data unpacks to", "43575305ffff0000" + cws.substr(16)},
        {"shape records cut short", "4657530526000000780004e200000fa000000c01000d080100000100ff0000ff00100bb80000"},
        {"placement name without its end", "465753051e000000780004e200000fa000000c0100850620010061620000"},
    };
    for (const Case& c : cases) {
        auto bytes = Hex(c.hex);
        EXPECT_THROW(Read(bytes), Failure) << c.why;
    }
}

// Bit fields of every width, starting at every bit of a byte, read back as written; a field that
// runs past the end is refused whole, and aligned reads after fields start at the next byte.
TEST(SwfFormat, BitFieldsOfEveryWidthAtEveryOffsetReadBackAsWritten) {
    struct Field { std::uint32_t value; int bits; bool is_signed; };
    const std::vector<Field> fields{{0, 0, false},          {1, 1, false},          {0x5, 3, false},
                                    {0x7F, 7, false},       {0xA5, 8, false},       {0x1FF, 9, false},
                                    {0xBEEF, 16, false},    {0x1ABCDE, 21, false},  {0x7FFFFFFF, 31, false},
                                    {0xFFFFFFFF, 32, false}, {0x80000001, 32, false}, {static_cast<std::uint32_t>(-1), 1, true},
                                    {static_cast<std::uint32_t>(-3), 3, true},  {static_cast<std::uint32_t>(-300), 12, true},
                                    {static_cast<std::uint32_t>(INT32_MIN), 32, true}, {12345, 17, true}};
    for (int offset = 0; offset < 8; ++offset) {
        detail::BitWriter writer;
        writer.UB(0, offset);
        for (const Field& f : fields) {
            if (f.is_signed) {
                writer.SB(static_cast<std::int32_t>(f.value), f.bits);
            } else {
                writer.UB(f.value, f.bits);
            }
        }
        writer.U8(0x42);  // aligned after the fields
        const std::vector<std::byte> bytes = writer.Data();
        detail::BitReader reader(bytes);
        EXPECT_EQ(reader.UB(offset), 0u);
        for (const Field& f : fields) {
            if (f.is_signed) {
                EXPECT_EQ(reader.SB(f.bits), static_cast<std::int32_t>(f.value)) << f.bits << " bits at offset " << offset;
            } else {
                EXPECT_EQ(reader.UB(f.bits), f.value) << f.bits << " bits at offset " << offset;
            }
        }
        EXPECT_EQ(reader.U8(), 0x42) << offset;
        EXPECT_TRUE(reader.AtEnd());
    }
    const std::vector<std::byte> three{std::byte{0xFF}, std::byte{0x00}, std::byte{0xFF}};
    detail::BitReader reader(three);
    EXPECT_EQ(reader.UB(4), 0xFu);
    EXPECT_THROW(reader.UB(21), Failure) << "one bit more than is left";
    EXPECT_EQ(reader.UB(20), 0xF00FFu) << "a refused field takes nothing";
    EXPECT_TRUE(reader.AtEnd());
}

TEST(SwfFormat, ShapesWithFillsTheReaderDoesNotModelStayWholeAsRawTags) {
    // DefineShape3 id 1, empty bounds, one linear gradient fill (type 0x10): kept as bytes.
    auto bytes = Hex("4657530525000000780004e200000fa000000c01000c080100000110000000000000000000");
    Movie m = Read(bytes);
    ASSERT_EQ(m.tags.size(), 1u);
    const auto* raw = std::get_if<RawTag>(&m.tags[0]);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->code, 32);
    EXPECT_EQ(ToHex(Write(m, false)), ToHex(bytes));
}

TEST(SwfFormat, ShapeBuilderTurnsAbsolutePointsIntoEdgesWithBounds) {
    ShapeBuilder b;
    auto red = b.AddFill({255, 0, 0, 255});
    auto ink = b.AddLine(40, {0, 0, 0, 255});
    b.SetStyle(0, red, ink);
    b.MoveTo(100, 100);
    b.LineTo(300, 100);
    b.CurveTo(400, 200, 300, 300);
    const Point back[] = {{500, 500}, {600, 500}, {600, 600}};
    b.Polygon(back);
    DefineShape s = b.Build(9);

    EXPECT_EQ(s.id, 9);
    EXPECT_EQ(s.bounds, (Rect{80, 620, 80, 620}));
    StyleChange first;
    first.fill0 = 0;
    first.fill1 = 1;
    first.line = 1;
    first.move_to = Point{100, 100};
    StyleChange jump;
    jump.move_to = Point{500, 500};
    const std::vector<ShapeRecord> expected = {
        first,  StraightEdge{200, 0}, CurvedEdge{100, 100, -100, 100}, jump, StraightEdge{100, 0},
        StraightEdge{0, 100}, StraightEdge{-100, -100},
    };
    EXPECT_EQ(s.records, expected);
    Movie m = Stage({s});
    EXPECT_EQ(Read(Write(m, true)), m);

    ShapeBuilder bad;
    bad.AddFill({});
    bad.SetStyle(0, 2, 0);
    EXPECT_THROW(bad.Build(1), Failure);
}

TEST(SwfFormat, RotationMatrixTurnsClockwiseOnScreen) {
    Matrix m = Matrix::RotateScale(90, 2.0, 10, 20);
    // A point on the x axis goes to the y axis (down the screen), doubled.
    double x = 1.0, y = 0.0;
    double tx = (m.scale_x * x + m.rotate_skew1 * y) / 65536.0;
    double ty = (m.rotate_skew0 * x + m.scale_y * y) / 65536.0;
    EXPECT_NEAR(tx, 0.0, 1e-4);
    EXPECT_NEAR(ty, 2.0, 1e-4);
    EXPECT_EQ(m.translate_x, 10);
    EXPECT_EQ(m.translate_y, 20);
}

}  // namespace
}  // namespace kiwaro::swf
