/*
 * Turns a Qt path into filled shape records in twips. The path is mapped to twips and passed
 * through simplified() only when two of its edges cross. It is then split into contours, and each
 * contour's fill side is chosen by probing the whole path beside its longest edge. Edges are
 * written through an Emitter that rounds to whole twips, drops edges that vanish after rounding,
 * and turns cubic curves into quadratics.
 */
#include "content/movies/outline.h"

#include <QLineF>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace kiwaro::movies {
namespace {

// A proper crossing only: each segment's ends must lie strictly on opposite sides of the other's
// line. Touching ends and collinear overlaps give a zero side and count as no crossing.
bool Cross(const QPointF& a, const QPointF& b, const QPointF& c, const QPointF& d) {
    auto side = [](const QPointF& p, const QPointF& q, const QPointF& r) {
        // The sign of the cross product: positive on one side of p→q, negative on the other, zero
        // when r is on the line.
        return (q.x() - p.x()) * (r.y() - p.y()) - (q.y() - p.y()) * (r.x() - p.x());
    };
    double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// True when two edges of the outline cross: contours overlap or one crosses itself. A sweep
// over the edges sorted by their left end keeps this near linear for glyphs and masks.
bool HasCrossings(const QPainterPath& path) {
    struct Segment {
        QPointF a, b;
        double left, right, top, bottom;
        int poly, index, size;
    };
    std::vector<Segment> segments;
    // toSubpathPolygons flattens curves, so curved contours are tested by their polygon edges.
    const QList<QPolygonF> polys = path.toSubpathPolygons();
    for (int p = 0; p < polys.size(); ++p) {
        const QPolygonF& poly = polys[p];
        for (int i = 0; i + 1 < poly.size(); ++i) {
            const QPointF a = poly[i], b = poly[i + 1];
            segments.push_back({a, b, std::min(a.x(), b.x()), std::max(a.x(), b.x()), std::min(a.y(), b.y()),
                                std::max(a.y(), b.y()), p, i, int(poly.size()) - 1});
        }
    }
    // Sorted by left end, the inner loop can stop at the first segment starting right of s.right,
    // since every later one starts further right.
    std::sort(segments.begin(), segments.end(), [](const Segment& s, const Segment& t) { return s.left < t.left; });
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        for (std::size_t j = i + 1; j < segments.size() && segments[j].left <= s.right; ++j) {
            const Segment& t = segments[j];
            // The x ranges already overlap, so boxes that miss in y cannot cross.
            if (t.top > s.bottom || t.bottom < s.top) continue;
            // Neighbouring edges share a point, and so do the first and last edge (index
            // difference size-1, e.g. 3 with four edges) where the contour meets its start.
            // Skipping them keeps shared points from counting.
            if (s.poly == t.poly && (std::abs(s.index - t.index) <= 1 || std::abs(s.index - t.index) == s.size - 1)) continue;
            if (Cross(s.a, s.b, t.a, t.b)) return true;
        }
    }
    return false;
}

// Holds the last rounded point written, so that each edge is compared in the same whole-twip grid
// it is emitted in.
struct Emitter {
    swf::ShapeBuilder& shape;
    QPoint pen;

    static QPoint Round(const QPointF& p) { return {int(std::lround(p.x())), int(std::lround(p.y()))}; }

    void Line(const QPointF& to) {
        QPoint t = Round(to);
        if (t == pen) return;
        shape.LineTo(t.x(), t.y());
        pen = t;
    }
    void Quad(const QPointF& c, const QPointF& to) {
        QPoint t = Round(to);
        QPoint k = Round(c);
        if (t == pen) return;
        // A control point on an end makes the curve a straight edge, so it is written as a line.
        if (k == pen || k == t) {
            Line(to);
            return;
        }
        shape.CurveTo(k.x(), k.y(), t.x(), t.y());
        pen = t;
    }
    // A cubic as quadratics: exact when it is a raised quadratic (TrueType glyphs), else halved
    // until the two candidate controls agree to within a twip or two.
    void Cubic(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3, int depth = 0) {
        // A raised quadratic with control q has c1 = p0 + 2/3(q − p0), so q = (3c1 − p0)/2. For
        // example, p0 = (0,0) and c1 = (2,2) give q1 = (3,3). The same control comes from c2 and
        // p3.
        const QPointF q1 = (3 * c1 - p0) / 2;
        const QPointF q2 = (3 * c2 - p3) / 2;
        // The depth limit caps a cubic at 32 quadratics. The midpoint of the two candidates is
        // used as the control.
        if (depth >= 5 || QLineF(q1, q2).length() < 2.0) {
            Quad((q1 + q2) / 2, p3);
            return;
        }
        // Splits the cubic at t = 0.5 by de Casteljau, so each half is again an exact cubic.
        const QPointF a = (p0 + c1) / 2, b = (c1 + c2) / 2, c = (c2 + p3) / 2;
        const QPointF ab = (a + b) / 2, bc = (b + c) / 2, mid = (ab + bc) / 2;
        Cubic(p0, a, ab, mid, depth + 1);
        Cubic(mid, bc, c, p3, depth + 1);
    }
};

// Whether the region lies right of the contour's direction (y down): probe beside its longest edge.
bool FilledOnRight(const QPainterPath& whole, const QPolygonF& contour) {
    int best = 0;
    double bestLength = -1;
    for (int i = 0; i + 1 < contour.size(); ++i) {
        double l = QLineF(contour[i], contour[i + 1]).length();
        if (l > bestLength) { bestLength = l; best = i; }
    }
    // A contour whose points all coincide has no edge to probe, and defaults to the right side.
    if (bestLength <= 0) return true;
    const QLineF edge(contour[best], contour[best + 1]);
    const QPointF mid = edge.pointAt(0.5);
    // The unit normal to the right in y-down coordinates. Heading east (1,0) gives (0,1), which
    // points down the screen.
    const QPointF right(-(edge.dy()) / bestLength, edge.dx() / bestLength);
    // The probe goes at most one twip from the edge, or a quarter of a short edge, so it stays
    // near the contour.
    const double eps = std::min(1.0, bestLength / 4);
    // contains follows the whole path's fill rule, so a probe inside a hole counts as unfilled.
    return whole.contains(mid + right * eps);
}

}  // namespace

void AddFilledPath(swf::ShapeBuilder& shape, const QPainterPath& path, const QTransform& toTwips, std::uint32_t fill) {
    QPainterPath p = toTwips.map(path);
    // The mapped path is given the source's fill rule explicitly, so both simplified and the side
    // probe follow that rule.
    p.setFillRule(path.fillRule());
    if (HasCrossings(p)) p = p.simplified();
    // Split into contours; each becomes a move, its edges and a closing edge.
    std::vector<QPainterPath> contours;
    // A curveTo element is followed by two data elements, the second control point and the end
    // point. The index skips past them.
    for (int i = 0; i < p.elementCount(); ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        if (e.isMoveTo()) {
            contours.emplace_back(QPointF(e.x, e.y));
        } else if (e.isLineTo()) {
            contours.back().lineTo(e.x, e.y);
        } else if (e.isCurveTo()) {
            contours.back().cubicTo(QPointF(e.x, e.y), QPointF(p.elementAt(i + 1).x, p.elementAt(i + 1).y),
                                    QPointF(p.elementAt(i + 2).x, p.elementAt(i + 2).y));
            i += 2;
        }
    }
    for (const QPainterPath& c : contours) {
        const QList<QPolygonF> polygon = c.toSubpathPolygons();
        // A contour with fewer than three elements, a move and at most one edge, is skipped.
        if (c.elementCount() < 3 || polygon.isEmpty()) continue;
        const bool right = FilledOnRight(p, polygon.front());
        // The fill is set for the side found, with 0 in the other fill slot and 0 for the line
        // style.
        shape.SetStyle(right ? 0 : fill, right ? fill : 0, 0);
        const QPointF start(c.elementAt(0).x, c.elementAt(0).y);
        Emitter out{shape, Emitter::Round(start)};
        shape.MoveTo(out.pen.x(), out.pen.y());
        // The exact previous end is kept, not the rounded pen, so the cubic conversion works from
        // unrounded points.
        QPointF last = start;
        for (int i = 1; i < c.elementCount(); ++i) {
            const QPainterPath::Element e = c.elementAt(i);
            if (e.isLineTo()) {
                last = QPointF(e.x, e.y);
                out.Line(last);
            } else if (e.isCurveTo()) {
                const QPointF to(c.elementAt(i + 2).x, c.elementAt(i + 2).y);
                out.Cubic(last, QPointF(e.x, e.y), QPointF(c.elementAt(i + 1).x, c.elementAt(i + 1).y), to);
                last = to;
                i += 2;
            }
        }
        // Closes the contour. Nothing is written when the last edge already ended on the start.
        out.Line(start);
    }
}

}  // namespace kiwaro::movies
