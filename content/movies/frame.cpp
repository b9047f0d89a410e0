/*
 * Renders one frame of a movie with QPainter. ShapePaths turns each shape's edge records into Qt
 * paths, and Painter caches them by character id, along with the sprites it finds, including those
 * nested inside sprites. For a frame it rebuilds the display lists from the tags and walks the
 * chosen list in depth order. It fills each shape under its matrix and colour transform, opens a
 * clip for each clip layer, and draws each sprite at its own frame. RenderFrame sets up a white
 * image and the stage-to-image transform, then draws the requested frame.
 */
#include "content/movies/frame.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <map>

#include "content/movies/display_list.h"

namespace kiwaro::movies {
namespace {

QTransform ToQt(const swf::Matrix& m) {
    // Scale and rotate terms are 16.16 fixed point, so 65536 means 1.0. Without them the matrix is
    // the identity plus the translation, which stays in twips.
    const double sx = m.has_scale ? m.scale_x / 65536.0 : 1.0;
    const double sy = m.has_scale ? m.scale_y / 65536.0 : 1.0;
    const double r0 = m.has_rotate ? m.rotate_skew0 / 65536.0 : 0.0;
    const double r1 = m.has_rotate ? m.rotate_skew1 / 65536.0 : 0.0;
    // x' = sx*x + r1*y + tx, y' = r0*x + sy*y + ty
    return QTransform(sx, r0, r1, sy, m.translate_x, m.translate_y);
}

// Each channel is multiplied by mult/256 and then has add added, clamped to 0..255. With compose's
// Paint, which sets each r, g and b multiplier to 0, every shape comes out in the add colour
// whatever its own fill.
QColor Apply(const swf::Rgba& c, const std::optional<swf::ColorTransform>& t) {
    if (!t) return QColor(c.r, c.g, c.b, c.a);
    auto ch = [](int v, int mult, int add, bool hm, bool ha) {
        int out = hm ? v * mult / 256 : v;
        if (ha) out += add;
        return std::clamp(out, 0, 255);
    };
    return QColor(ch(c.r, t->mult_r, t->add_r, t->has_mult, t->has_add), ch(c.g, t->mult_g, t->add_g, t->has_mult, t->has_add),
                  ch(c.b, t->mult_b, t->add_b, t->has_mult, t->has_add), ch(c.a, t->mult_a, t->add_a, t->has_mult, t->has_add));
}

// A shape as one path per fill style (each contour turned so its fill lies right of it, which
// the winding rule then fills) and one per line style.
struct Paths {
    std::vector<std::pair<swf::Rgba, QPainterPath>> fills;
    std::vector<std::pair<swf::LineStyle, QPainterPath>> lines;
};

// Every contour is added as drawn to its right-hand fill (fill1) and reversed to its left-hand
// fill (fill0). The edges around each region then run the same way, so the winding rule fills the
// inside and the fill0/fill1 sides never cancel. Style index 0 means no style.
Paths ShapePaths(const swf::DefineShape& shape) {
    Paths out;
    swf::Styles styles = shape.styles;
    // Keyed by style set as well as index, because a StyleChange with new styles restarts the
    // numbering from 1.
    std::map<std::pair<std::size_t, std::uint32_t>, QPainterPath> fills;  // (style set, index)
    std::map<std::pair<std::size_t, std::uint32_t>, QPainterPath> lines;
    std::vector<swf::Styles> sets{styles};
    // These persist across records: a style change without a field keeps the previous style.
    std::uint32_t f0 = 0, f1 = 0, ln = 0;
    QPointF pen;
    QPainterPath contour;  // the current run of edges, as drawn
    // A contour with only its start point has no edges and is dropped.
    auto flush = [&]() {
        if (contour.elementCount() > 1) {
            const auto set = sets.size() - 1;
            if (f1) fills[{set, f1}].addPath(contour);
            if (f0) fills[{set, f0}].addPath(contour.toReversed());
            if (ln) lines[{set, ln}].addPath(contour);
        }
        contour = QPainterPath(pen);
    };
    contour = QPainterPath(pen);
    for (const swf::ShapeRecord& r : shape.records) {
        if (const auto* c = std::get_if<swf::StyleChange>(&r)) {
            if (c->new_styles) {
                // Edges drawn so far belong to the old style set, so they are flushed before the
                // new set is pushed.
                flush();
                sets.push_back(*c->new_styles);
            }
            // move_to is absolute, while edge deltas are relative to the pen.
            if (c->move_to) pen = QPointF(c->move_to->x, c->move_to->y);
            flush();
            if (c->fill0) f0 = *c->fill0;
            if (c->fill1) f1 = *c->fill1;
            if (c->line) ln = *c->line;
        } else if (const auto* e = std::get_if<swf::StraightEdge>(&r)) {
            pen += QPointF(e->dx, e->dy);
            contour.lineTo(pen);
        } else if (const auto* q = std::get_if<swf::CurvedEdge>(&r)) {
            const QPointF control = pen + QPointF(q->control_dx, q->control_dy);
            pen = control + QPointF(q->anchor_dx, q->anchor_dy);
            contour.quadTo(control, pen);
        }
    }
    flush();
    for (auto& [key, path] : fills) {
        const auto& set = sets[key.first];
        // An index past the end of its set is dropped, since it names no fill.
        if (key.second <= set.fills.size()) {
            path.setFillRule(Qt::WindingFill);
            out.fills.emplace_back(set.fills[key.second - 1].color, path);
        }
    }
    for (auto& [key, path] : lines) {
        const auto& set = sets[key.first];
        if (key.second <= set.lines.size()) out.lines.emplace_back(set.lines[key.second - 1], path);
    }
    return out;
}

class Painter {
public:
    // sprites_ keeps pointers into tags, so the tags must outlive the Painter.
    explicit Painter(const std::vector<swf::Tag>& tags) { Collect(tags); }

    void Draw(QPainter& p, const std::vector<swf::Tag>& timeline, int frameIndex, const QTransform& at,
              const std::optional<swf::ColorTransform>& color) {
        // The display lists are rebuilt on every call, including each recursive call for a sprite.
        const auto lists = DisplayLists(timeline);
        if (lists.empty()) return;
        // Frames past the end show the last frame, and negative ones show the first.
        const DisplayList& list = lists[std::clamp(frameIndex, 0, int(lists.size()) - 1)];
        std::optional<std::uint16_t> clipUntil;
        for (const auto& [depth, placed] : list) {
            // A clip layer masks the depths above it up to and including its clip_depth. The first
            // deeper object ends it.
            if (clipUntil && depth > *clipUntil) {
                p.restore();
                clipUntil.reset();
            }
            const QTransform t = ToQt(placed.matrix) * at;
            if (placed.clip_depth) {
                // A clip layer that starts while another is open replaces it, so clips do not nest
                // here.
                if (clipUntil) p.restore();
                p.save();
                // The outline is mapped by t here because the painter's own transform is restored
                // after every shape and stays that of the image.
                p.setClipPath(Outline(placed.id, t), Qt::IntersectClip);
                clipUntil = placed.clip_depth;
                continue;
            }
            // An object's own colour transform replaces the one inherited from an enclosing
            // sprite, rather than combining with it.
            const auto cx = placed.color ? placed.color : color;
            if (auto shape = shapes_.find(placed.id); shape != shapes_.end()) {
                p.save();
                p.setTransform(t);
                for (const auto& [rgba, path] : shape->second.fills) p.fillPath(path, Apply(rgba, cx));
                for (const auto& [style, path] : shape->second.lines) {
                    p.strokePath(path, QPen(Apply(style.color, cx), style.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                }
                p.restore();
            } else if (auto sprite = sprites_.find(placed.id); sprite != sprites_.end()) {
                // A sprite plays from the frame it was placed in and loops. For example, placed in
                // frame 3, now frame 10, with 4 frames, it shows (10 - 3) % 4 = 3. A frame_count
                // of 0 counts as 1.
                const int count = std::max<int>(1, sprite->second->frame_count);
                Draw(p, sprite->second->tags, (frameIndex - placed.placed_frame) % count, t, cx);
            }
        }
        if (clipUntil) p.restore();
    }

private:
    QPainterPath Outline(std::uint16_t id, const QTransform& t) const {
        QPainterPath all;
        all.setFillRule(Qt::WindingFill);
        if (auto shape = shapes_.find(id); shape != shapes_.end()) {
            for (const auto& fill : shape->second.fills) all.addPath(t.map(fill.second));
        }
        return all;
    }

    void Collect(const std::vector<swf::Tag>& tags) {
        for (const swf::Tag& tag : tags) {
            if (const auto* s = std::get_if<swf::DefineShape>(&tag)) shapes_[s->id] = ShapePaths(*s);
            if (const auto* s = std::get_if<swf::DefineSprite>(&tag)) {
                sprites_[s->id] = s;
                Collect(s->tags);
            }
        }
    }

    std::map<std::uint16_t, Paths> shapes_;
    std::map<std::uint16_t, const swf::DefineSprite*> sprites_;
};

}  // namespace

QImage RenderFrame(const swf::Movie& movie, int frame, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& r = movie.frame_size;
    const double w = r.x_max - r.x_min, h = r.y_max - r.y_min;
    // The stage keeps its aspect ratio and is centred. For example, 10000 x 8000 twips in a 600 x
    // 400 image gives scale min(0.06, 0.05) = 0.05, a 500-pixel-wide stage and 50 pixels of white
    // on each side.
    const double scale = std::min(size.width() / w, size.height() / h);
    const QTransform stage = QTransform::fromTranslate(-r.x_min, -r.y_min) * QTransform::fromScale(scale, scale) *
                             QTransform::fromTranslate((size.width() - w * scale) / 2, (size.height() - h * scale) / 2);
    // frame is 1-based, while the display lists are indexed from 0.
    Painter(movie.tags).Draw(p, movie.tags, frame - 1, stage, std::nullopt);
    return image;
}

}  // namespace kiwaro::movies
