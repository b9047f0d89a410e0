/*
 * Turns a shape definition into Qt paths and measures how far it reaches. BuildShapePaths walks
 * the edges and hands each one to a LayerBuilder for the current style set, which files it under
 * the fills on either side and the line that strokes it; a change that brings new styles closes
 * the layer. JoinContours joins each fill's edges into closed even-odd contours, and every fill
 * path is also added to the shape's area, which masks use. MeasureShape walks the same edges to
 * get a bounding box and the widest line.
 */
#include "platform/flashplayer/shapes.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace kiwaro::flashplayer {
namespace {

struct Edge {
    swf::Point from, to;
    std::optional<swf::Point> control;

    Edge Reversed() const { return {to, from, control}; }
};

// Puts x in the high half and y's unsigned low 32 bits in the low half, so a negative y cannot
// spill into x. Equal points give equal keys, and lookup needs only that and a consistent order.
std::int64_t Key(swf::Point p) {
    return static_cast<std::int64_t>(p.x) << 32 | static_cast<std::uint32_t>(p.y);
}

// Draws from the path's current position, so the caller must already stand at e.from.
void Draw(QPainterPath& path, const Edge& e) {
    if (e.control) {
        path.quadTo(e.control->x, e.control->y, e.to.x, e.to.y);
    } else {
        path.lineTo(e.to.x, e.to.y);
    }
}

// Joins the edges of one fill into closed contours. The fill is even-odd, so which of several
// edges leaving a point a contour takes does not change what is filled. The edges are indexed
// by their start in sorted order, and each point keeps where the search for its next unused
// edge resumes: a point that thousands of edges leave costs no more than one left by a single
// edge, and no crafted set of points can make the index slow.
QPainterPath JoinContours(const std::vector<Edge>& edges) {
    const std::size_t n = edges.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return Key(edges[a].from) < Key(edges[b].from); });
    std::vector<std::int64_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = Key(edges[order[i]].from);
    std::vector<std::size_t> resume(n);  // by the first place of a point in `order`
    std::iota(resume.begin(), resume.end(), std::size_t{0});
    std::vector<bool> used(n, false);
    const auto leaving = [&](swf::Point p) -> std::optional<std::size_t> {
        const std::int64_t key = Key(p);
        // first is where p's run starts in sorted order, and its resume slot records how far the
        // used edges at the front of that run reach.
        const auto first = static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
        if (first == n || keys[first] != key) return std::nullopt;
        std::size_t& at = resume[first];
        while (at < n && keys[at] == key && used[order[at]]) ++at;
        if (at == n || keys[at] != key) return std::nullopt;
        return order[at];
    };
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    // Contours start from edges in their given order and follow, from each edge's end, an unused
    // edge leaving that point. (0,0)->(10,0), (10,0)->(10,10) and (10,10)->(0,0) make one contour,
    // which stops on reaching (0,0) again.
    for (std::size_t first = 0; first < n; ++first) {
        if (used[first]) continue;
        const swf::Point origin = edges[first].from;
        path.moveTo(origin.x, origin.y);
        std::size_t current = first;
        for (;;) {
            // Marked before the next lookup, so a contour never takes the same edge twice.
            used[current] = true;
            Draw(path, edges[current]);
            const swf::Point end = edges[current].to;
            if (end == origin) break;
            const std::optional<std::size_t> next = leaving(end);
            if (!next) break;  // an open contour is closed with a straight line
            current = *next;
        }
        path.closeSubpath();
    }
    return path;
}

class LayerBuilder {
public:
    // Slot 0 stands for no style, so each vector has one slot more than its styles and 1-based
    // style i sits at index i.
    explicit LayerBuilder(const swf::Styles& styles)
        : styles_(styles), fill_edges_(styles.fills.size() + 1), lines_(styles.lines.size() + 1) {}

    void Add(const Edge& e, std::uint32_t fill0, std::uint32_t fill1, std::uint32_t line) {
        // An edge with the same fill on both sides bounds nothing. fill1 keeps the edge as given
        // and fill0 gets it reversed, so each fill's edges run one way round it and chain end to
        // start; out-of-range indices are ignored.
        if (fill0 != fill1) {
            if (fill0 > 0 && fill0 < fill_edges_.size()) fill_edges_[fill0].push_back(e.Reversed());
            if (fill1 > 0 && fill1 < fill_edges_.size()) fill_edges_[fill1].push_back(e);
        }
        if (line > 0 && line < lines_.size()) {
            QPainterPath& path = lines_[line];
            // A line continues its subpath when the edge starts where the last one ended. An empty
            // path reports (0,0) as its position, so the count test makes the first edge start a
            // subpath even at the origin.
            if (path.elementCount() == 0 || path.currentPosition() != QPointF(e.from.x, e.from.y)) {
                path.moveTo(e.from.x, e.from.y);
            }
            Draw(path, e);
        }
    }

    ShapeLayer Finish(QPainterPath& area) {
        ShapeLayer layer;
        for (std::size_t i = 1; i < fill_edges_.size(); ++i) {
            if (fill_edges_[i].empty()) continue;
            FillPath fill{JoinContours(fill_edges_[i]), styles_.fills[i - 1].color};
            // Lines never enter area, so masks use fills only.
            area.addPath(fill.path);
            layer.fills.push_back(std::move(fill));
        }
        for (std::size_t i = 1; i < lines_.size(); ++i) {
            if (lines_[i].elementCount() == 0) continue;
            layer.lines.push_back({lines_[i], styles_.lines[i - 1].width, styles_.lines[i - 1].color});
        }
        return layer;
    }

private:
    const swf::Styles& styles_;
    std::vector<std::vector<Edge>> fill_edges_;
    std::vector<QPainterPath> lines_;
};

}  // namespace

ShapePaths BuildShapePaths(const swf::DefineShape& shape) {
    ShapePaths out;
    out.area.setFillRule(Qt::OddEvenFill);
    // Held in an optional because the builder keeps a reference and can't be assigned; emplace
    // rebuilds it for new styles.
    std::optional<LayerBuilder> layer(std::in_place, shape.styles);
    std::uint32_t fill0 = 0, fill1 = 0, line = 0;
    WalkShape(
        shape,
        [&](const swf::StyleChange& change) {
            if (change.new_styles) {
                // A new style set closes the layer, even an empty one, and resets the indices,
                // which pointed into the old arrays. The change's own indices are applied
                // afterwards, against the new styles.
                out.layers.push_back(layer->Finish(out.area));
                layer.emplace(*change.new_styles);
                fill0 = fill1 = line = 0;
            }
            if (change.fill0) fill0 = *change.fill0;
            if (change.fill1) fill1 = *change.fill1;
            if (change.line) line = *change.line;
        },
        [&](swf::Point from, const swf::Point* control, swf::Point to) {
            layer->Add({from, to, control ? std::optional(*control) : std::nullopt}, fill0, fill1, line);
        });
    out.layers.push_back(layer->Finish(out.area));
    return out;
}

ShapeExtent MeasureShape(const swf::DefineShape& shape) {
    ShapeExtent out;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    const auto take = [&](swf::Point p) {
        if (!any) {
            left = right = p.x;
            top = bottom = p.y;
            any = true;
        }
        left = std::min<double>(left, p.x);
        right = std::max<double>(right, p.x);
        top = std::min<double>(top, p.y);
        bottom = std::max<double>(bottom, p.y);
    };
    const auto lines = [&](const swf::Styles& styles) {
        for (const swf::LineStyle& line : styles.lines) {
            // Every line style counts toward the widest line and the hairline flag, whether any
            // edge uses it or not.
            out.widest_line = std::max<double>(out.widest_line, line.width);
            if (line.width == 0) out.hairline = true;
        }
    };
    lines(shape.styles);
    WalkShape(
        shape, [&](const swf::StyleChange& change) { if (change.new_styles) lines(*change.new_styles); },
        [&](swf::Point from, const swf::Point* control, swf::Point to) {
            take(from);
            // Control points go into the box too, and a quadratic curve stays within the hull of
            // its points, so the box holds the curve.
            if (control) take(*control);
            take(to);
        });
    // With no edges, points is an empty rectangle at the origin and edges is false.
    out.edges = any;
    out.points = QRectF(QPointF(left, top), QPointF(right, bottom));
    return out;
}

}  // namespace kiwaro::flashplayer
