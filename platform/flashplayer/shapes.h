#pragma once
// A shape's edges rebuilt into painter paths, once per shape: every fill style's edges (fill1 as
// drawn, fill0 reversed) joined into closed contours, every line style's edges in drawing order.
#include <QPainterPath>

#include <vector>

#include "platform/swf/swf.h"

namespace kiwaro::flashplayer {

struct FillPath {
    QPainterPath path;  // even-odd, in twips
    swf::Rgba color;
};

struct LinePath {
    QPainterPath path;
    std::uint16_t width = 0;  // twips; 0 is the thinnest line the screen shows
    swf::Rgba color;
};

// Paths of one set of style arrays; a shape that brings new styles has one layer for each set,
// painted in order, fills before lines.
struct ShapeLayer {
    std::vector<FillPath> fills;
    std::vector<LinePath> lines;
};

struct ShapePaths {
    std::vector<ShapeLayer> layers;
    QPainterPath area;  // every filled region, for a shape that serves as a clip mask
};

ShapePaths BuildShapePaths(const swf::DefineShape& shape);

// Hostile deltas may run past the 32-bit range; they wrap instead of overflowing.
inline std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Follows a shape's pen: `change(style_change)` for each style change, after it moved the pen;
// `edge(from, control, to)` for each edge, `control` null on a straight one.
template <class OnChange, class OnEdge>
void WalkShape(const swf::DefineShape& shape, OnChange&& change, OnEdge&& edge) {
    swf::Point pen;
    for (const swf::ShapeRecord& record : shape.records) {
        if (const auto* style = std::get_if<swf::StyleChange>(&record)) {
            if (style->move_to) pen = *style->move_to;
            change(*style);
        } else if (const auto* straight = std::get_if<swf::StraightEdge>(&record)) {
            const swf::Point to{WrapAdd(pen.x, straight->dx), WrapAdd(pen.y, straight->dy)};
            edge(pen, static_cast<const swf::Point*>(nullptr), to);
            pen = to;
        } else {
            const auto& curve = std::get<swf::CurvedEdge>(record);
            const swf::Point control{WrapAdd(pen.x, curve.control_dx), WrapAdd(pen.y, curve.control_dy)};
            const swf::Point to{WrapAdd(control.x, curve.anchor_dx), WrapAdd(control.y, curve.anchor_dy)};
            edge(pen, &control, to);
            pen = to;
        }
    }
}

// Where a shape's paint can reach, in its own twips, without building its paths: every point
// its edges pass through or bend towards, and the widest of its lines.
struct ShapeExtent {
    bool edges = false;  // none: nothing is painted
    QRectF points;
    double widest_line = 0;  // twips
    bool hairline = false;   // a line of width 0, one screen pixel wide at any scale
};
ShapeExtent MeasureShape(const swf::DefineShape& shape);

}  // namespace kiwaro::flashplayer
