#pragma once
// Builds a DefineShape from absolute points: move, line and curve with fill and line styles.
#include "platform/swf/swf.h"

namespace kiwaro::swf {

class ShapeBuilder {
public:
    // Style indices returned count from 1, as the style-change records use them.
    std::uint32_t AddFill(Rgba color);
    std::uint32_t AddLine(std::uint16_t width, Rgba color);

    // Chooses the styles for the edges that follow: fill0 lies left of an edge's direction
    // (in screen coordinates, y down), fill1 right of it; 0 is none.
    void SetStyle(std::uint32_t fill0, std::uint32_t fill1, std::uint32_t line);
    void MoveTo(std::int32_t x, std::int32_t y);
    void LineTo(std::int32_t x, std::int32_t y);
    void CurveTo(std::int32_t control_x, std::int32_t control_y, std::int32_t x, std::int32_t y);
    // A closed polygon filled with fill1 when its points run clockwise on screen.
    void Polygon(std::span<const Point> points);

    // The shape with its bounds: every point, widened by half the widest line.
    // Throws kiwaro::Failure when a style index names no style.
    DefineShape Build(std::uint16_t id, int version = 3) const;

private:
    StyleChange& Pending();
    void Extend(std::int32_t x, std::int32_t y);

    Styles styles_;
    std::vector<ShapeRecord> records_;
    Point pen_;
    bool has_points_ = false;
    Rect extent_;
};

}  // namespace kiwaro::swf
