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

}  // namespace kiwaro::testing
