#pragma once
// Crafted movies that try to stall the player, made with our own writer; shared by the tests,
// the benchmark and the fuzz seeds.
#include <cmath>
#include <vector>

#include "platform/swf/shape_builder.h"
#include "platform/swf/swf.h"

namespace kiwaro::testing {

// A filled shape of `edges` edges, every one between the same two points, there and back.
inline swf::DefineShape BackAndForth(std::uint16_t id, int edges) {
    swf::ShapeBuilder b;
    b.SetStyle(0, b.AddFill({200, 0, 0, 255}), 0);
    b.MoveTo(0, 0);
    for (int i = 0; i < edges; ++i) b.LineTo(i % 2 == 0 ? 1000 : 0, 0);
    return b.Build(id);
}

// A filled star of `edges` straight edges around (1000, 1000): every edge runs between the rim
// and the centre, so each crosses half the shape's rows, the most work an edge gives the painter.
inline swf::DefineShape Star(std::uint16_t id, int edges) {
    swf::ShapeBuilder b;
    b.SetStyle(0, b.AddFill({0, 0, 200, 255}), 0);
    std::vector<swf::Point> points;
    for (int i = 0; i < edges; ++i) {
        const double a = 6.283185307179586 * i / edges;
        const double r = i % 2 == 0 ? 950 : 20;
        points.push_back({static_cast<std::int32_t>(1000 + r * std::cos(a)), static_cast<std::int32_t>(1000 + r * std::sin(a))});
    }
    b.Polygon(points);
    return b.Build(id);
}

inline swf::PlaceObject2 PlaceAt(std::uint16_t depth, std::uint16_t character) {
    swf::PlaceObject2 p;
    p.depth = depth;
    p.character_id = character;
    return p;
}

// A 100 x 100 pixel stage holding `tags`.
inline swf::Movie CraftedMovie(std::vector<swf::Tag> tags) {
    swf::Movie m;
    m.frame_size = {0, 2000, 0, 2000};
    m.tags = std::move(tags);
    return m;
}

// One back-and-forth shape of `edges` edges, placed once.
inline swf::Movie LongShapeMovie(int edges) {
    return CraftedMovie({BackAndForth(1, edges), PlaceAt(1, 1), swf::ShowFrame{}});
}

// A zigzag line of `edges` diagonal edges across the 100 x 100 stage, `width` twips wide.
inline swf::DefineShape WideStrokes(std::uint16_t id, int edges, std::uint16_t width) {
    swf::ShapeBuilder b;
    b.SetStyle(0, 0, b.AddLine(width, {0, 120, 0, 255}));
    b.MoveTo(0, 0);
    for (int i = 0; i < edges; ++i) b.LineTo(i % 2 == 0 ? 2000 : 0, 2000 * ((i + 1) % 4 < 2 ? 1 : 0));
    return b.Build(id);
}

// A rectangle filling the 100 x 100 stage, half transparent so none hides the ones below.
inline swf::DefineShape FullStage(std::uint16_t id) {
    swf::ShapeBuilder b;
    b.SetStyle(0, b.AddFill({200, 100, 0, 128}), 0);
    const swf::Point corners[] = {{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}};
    b.Polygon(corners);
    return b.Build(id);
}

// `count` full-stage rectangles, one to a depth.
inline swf::Movie FullStageFills(int count) {
    std::vector<swf::Tag> tags{FullStage(1)};
    for (int d = 1; d <= count; ++d) tags.push_back(PlaceAt(static_cast<std::uint16_t>(d), 1));
    tags.push_back(swf::ShowFrame{});
    return CraftedMovie(std::move(tags));
}

// `count` full-stage masks, each over every depth above it, and a rectangle beneath them all.
inline swf::Movie NestedMasks(int count) {
    std::vector<swf::Tag> tags{FullStage(1)};
    for (int d = 1; d <= count; ++d) {
        swf::PlaceObject2 mask = PlaceAt(static_cast<std::uint16_t>(d), 1);
        mask.clip_depth = 65535;
        tags.push_back(mask);
    }
    tags.push_back(PlaceAt(static_cast<std::uint16_t>(count + 1), 1));
    tags.push_back(swf::ShowFrame{});
    return CraftedMovie(std::move(tags));
}

// `count` sounds of a tenth of a second of 16-bit PCM, the first `started` of them started in
// frame 1, looping for hours.
inline swf::Movie ManySounds(int count, int started) {
    std::vector<swf::Tag> tags;
    for (int i = 0; i < count; ++i) {
        swf::DefineSound sound;
        sound.id = static_cast<std::uint16_t>(i + 1);
        sound.format = swf::SoundFormat::RawLittleEndian;
        sound.rate = 1;
        sound.sample_count = 1102;
        sound.data.assign(2 * 1102, std::byte{0x10});
        tags.push_back(std::move(sound));
    }
    for (int i = 0; i < started; ++i) {
        swf::StartSound start;
        start.sound_id = static_cast<std::uint16_t>(i + 1);
        start.loop_count = 65535;
        tags.push_back(start);
    }
    tags.push_back(swf::ShowFrame{});
    return CraftedMovie(std::move(tags));
}

// Id 1 defined first as a small square, then again as a sprite of `inner` stars of `edges`
// edges, and placed at `outer` depths: a player that takes one definition and a bound that
// counts the other would paint `outer` x `inner` stars.
inline swf::Movie RedefinedId(std::uint16_t outer, std::uint16_t inner, int edges) {
    swf::ShapeBuilder b;
    b.SetStyle(0, b.AddFill({0, 0, 200, 255}), 0);
    const swf::Point corners[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    b.Polygon(corners);
    swf::DefineSprite sprite;
    sprite.id = 1;
    sprite.frame_count = 1;
    for (std::uint16_t d = 1; d <= inner; ++d) sprite.tags.push_back(PlaceAt(d, 2));
    sprite.tags.push_back(swf::ShowFrame{});
    std::vector<swf::Tag> tags{b.Build(1), Star(2, edges), sprite};
    for (std::uint16_t d = 1; d <= outer; ++d) tags.push_back(PlaceAt(d, 1));
    tags.push_back(swf::ShowFrame{});
    return CraftedMovie(std::move(tags));
}

}  // namespace kiwaro::testing
