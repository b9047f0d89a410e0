#pragma once
// Filled outlines (glyphs, strokes, masks) as shape records: quadratic curves, one fill side.
#include <QPainterPath>
#include <QTransform>

#include "platform/swf/shape_builder.h"

namespace kiwaro::movies {

// Adds the region that `path` fills (by its own fill rule) to the shape, mapped by `toTwips`.
// Each contour gets the fill on its inner side; contours that cross each other are merged first,
// since players fill each edge's sides and would leave the overlap empty.
void AddFilledPath(swf::ShapeBuilder& shape, const QPainterPath& path, const QTransform& toTwips, std::uint32_t fill);

}  // namespace kiwaro::movies
