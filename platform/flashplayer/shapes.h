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
