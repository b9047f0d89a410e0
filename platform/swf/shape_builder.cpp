/*
 * Turns absolute drawing calls into a DefineShape's style arrays and relative edge records.
 * ShapeBuilder keeps a pen so each edge can be stored as a difference from the point before. It
 * also keeps an extent grown by every edge's points, and Build later pads that extent into the
 * bounds. Style-change records are merged while they are adjacent. Build checks every style index
 * against the final arrays.
 */
#include "platform/swf/shape_builder.h"

#include <algorithm>

#include "platform/failure/failure.h"

namespace kiwaro::swf {

std::uint32_t ShapeBuilder::AddFill(Rgba color) {
    styles_.fills.push_back({color});
    // The size after the push, so the first style is 1.
    return static_cast<std::uint32_t>(styles_.fills.size());
}

std::uint32_t ShapeBuilder::AddLine(std::uint16_t width, Rgba color) {
    styles_.lines.push_back({width, color});
    return static_cast<std::uint32_t>(styles_.lines.size());
}

// Style and move records that follow each other merge into one.
StyleChange& ShapeBuilder::Pending() {
    // A new record is started only when the last record is an edge, so SetStyle and MoveTo that
    // follow each other fill one record.
    if (records_.empty() || !std::holds_alternative<StyleChange>(records_.back())) {
        records_.emplace_back(StyleChange{});
    }
    return std::get<StyleChange>(records_.back());
}

void ShapeBuilder::SetStyle(std::uint32_t fill0, std::uint32_t fill1, std::uint32_t line) {
    StyleChange& c = Pending();
    c.fill0 = fill0;
    c.fill1 = fill1;
    c.line = line;
}

void ShapeBuilder::MoveTo(std::int32_t x, std::int32_t y) {
    // A move alone does not grow the extent; only edges do. An edge drawn before any MoveTo starts
    // at the origin.
    Pending().move_to = Point{x, y};
    pen_ = {x, y};
}

void ShapeBuilder::Extend(std::int32_t x, std::int32_t y) {
    if (!has_points_) {
        extent_ = {x, x, y, y};
        has_points_ = true;
    }
    extent_.x_min = std::min(extent_.x_min, x);
    extent_.x_max = std::max(extent_.x_max, x);
    extent_.y_min = std::min(extent_.y_min, y);
    extent_.y_max = std::max(extent_.y_max, y);
}

void ShapeBuilder::LineTo(std::int32_t x, std::int32_t y) {
    Extend(pen_.x, pen_.y);
    Extend(x, y);
    records_.emplace_back(StraightEdge{x - pen_.x, y - pen_.y});
    pen_ = {x, y};
}

void ShapeBuilder::CurveTo(std::int32_t control_x, std::int32_t control_y, std::int32_t x, std::int32_t y) {
    Extend(pen_.x, pen_.y);
    Extend(control_x, control_y);
    Extend(x, y);
    // The anchor is stored relative to the control point. Example: from pen (0,0) with control
    // (10,0) to (10,10), the record holds 10,0 then 0,10.
    records_.emplace_back(CurvedEdge{control_x - pen_.x, control_y - pen_.y, x - control_x, y - control_y});
    pen_ = {x, y};
}

void ShapeBuilder::Polygon(std::span<const Point> points) {
    if (points.empty()) return;
    MoveTo(points[0].x, points[0].y);
    for (const Point& p : points.subspan(1)) {
        LineTo(p.x, p.y);
    }
    // The last edge returns to the first point, closing the outline.
    LineTo(points[0].x, points[0].y);
}

DefineShape ShapeBuilder::Build(std::uint16_t id, int version) const {
    for (const ShapeRecord& r : records_) {
        if (const auto* c = std::get_if<StyleChange>(&r)) {
            // An index of 0, or no index at all, means none and always passes.
            if (c->fill0.value_or(0) > styles_.fills.size() || c->fill1.value_or(0) > styles_.fills.size() ||
                c->line.value_or(0) > styles_.lines.size()) {
                throw Failure(QStringLiteral("Cannot build shape %1: a style index names no style").arg(id));
            }
        }
    }
    DefineShape shape;
    shape.version = version;
    shape.id = id;
    shape.styles = styles_;
    shape.records = records_;
    if (has_points_) {
        std::int32_t pad = 0;
        for (const LineStyle& l : styles_.lines) {
            // Half the widest line, rounded up: a width of 25 pads by 13. A shape with no edges
            // keeps the all-zero bounds.
            pad = std::max<std::int32_t>(pad, (l.width + 1) / 2);
        }
        shape.bounds = {extent_.x_min - pad, extent_.x_max + pad, extent_.y_min - pad, extent_.y_max + pad};
    }
    return shape;
}

}  // namespace kiwaro::swf
