/*
 * Plays one movie. The constructor checks the movie's paint load, indexes its characters, cuts the
 * main timeline and every sprite into frames of control tags, and runs frame 1. AdvanceTo steps
 * the main timeline once per tick, and Step then steps each nested sprite timeline, skipping any
 * sprite placed during that same tick. A timeline holds its display list as a map of instances
 * ordered by depth, and a sprite instance owns its child timeline, so removing a depth drops the
 * whole subtree; instances_ counts the instances of the whole tree. Paint walks the lists in depth
 * order, opens a clip for each mask, and builds shape paths on first use.
 */
#include "platform/flashplayer/playback.h"

#include <algorithm>

#include "platform/flashplayer/characters.h"
#include "platform/flashplayer/paint_bounds.h"

namespace kiwaro::flashplayer {
namespace {

// A hostile movie may nest sprites in themselves or place thousands of them; beyond these
// limits placements show nothing (nesting: paint_bounds.h).
constexpr std::size_t kMaxInstances = 20000;

// The scale and skew fields are 16.16 fixed point, so 131072 becomes 2.0; the translation is
// already in twips and passes through unchanged.
QTransform ToTransform(const swf::Matrix& m) {
    return QTransform(m.scale_x / 65536.0, m.rotate_skew0 / 65536.0, m.rotate_skew1 / 65536.0, m.scale_y / 65536.0,
                      m.translate_x, m.translate_y);
}

}  // namespace

// Composes so that applying the result equals applying this mix and then outer. For mult 0.5, add
// 10 inside mult 2, add 5, a channel x becomes (x*0.5+10)*2+5, so the result holds mult 1, add 25.
Playback::ColorMix Playback::ColorMix::Then(const ColorMix& outer) const {
    ColorMix out;
    for (int i = 0; i < 4; ++i) {
        out.mult[i] = mult[i] * outer.mult[i];
        out.add[i] = add[i] * outer.mult[i] + outer.add[i];
    }
    return out;
}

QColor Playback::ColorMix::Apply(const swf::Rgba& c) const {
    const float in[4] = {float(c.r), float(c.g), float(c.b), float(c.a)};
    int v[4];
    for (int i = 0; i < 4; ++i) {
        // Clamping to 0..255 and then adding 0.5 before truncating rounds to the nearest integer,
        // so 127.6 gives 128, and it keeps QColor in range.
        v[i] = static_cast<int>(std::clamp(in[i] * mult[i] + add[i], 0.0f, 255.0f) + 0.5f);
    }
    return QColor(v[0], v[1], v[2], v[3]);
}

// Only the fields the tag carries are overwritten, so a move keeps the character, matrix, colors
// and clip depth it does not restate.
void Playback::Placement::Update(const swf::PlaceObject2& place) {
    if (place.character_id) character = *place.character_id;
    if (place.matrix) matrix = ToTransform(*place.matrix);
    if (place.color_transform) {
        const swf::ColorTransform& c = *place.color_transform;
        // A color transform starts from identity, so one with only added terms resets the
        // multipliers to 1.
        color = ColorMix{};
        if (c.has_mult) {
            const std::int16_t m[4] = {c.mult_r, c.mult_g, c.mult_b, c.mult_a};
            // Multipliers are 8.8 fixed point: 256 is 1.0 and 128 is 0.5.
            for (int i = 0; i < 4; ++i) color.mult[i] = m[i] / 256.0f;
        }
        if (c.has_add) {
            const std::int16_t a[4] = {c.add_r, c.add_g, c.add_b, c.add_a};
            for (int i = 0; i < 4; ++i) color.add[i] = a[i];
        }
    }
    if (place.clip_depth) clip_depth = *place.clip_depth;
}

// movie_ is declared before sound_player_, so it is already set when sound_player_ is built from
// it. The frames keep pointers into movie_'s tags, which it holds const for the playback's life.
Playback::Playback(swf::Movie movie) : movie_(std::make_shared<const swf::Movie>(std::move(movie))), sound_player_(movie_) {
    // Refused before any path is built: the building alone could stall the window.
    load_ = CheckPaintBounds(*movie_);
    Characters characters = IndexCharacters(*movie_);
    shape_defs_ = std::move(characters.shapes);
    sounds_ = std::move(characters.sounds);
    for (const auto& [id, sprite] : characters.sprites) sprites_.emplace(id, SplitFrames(sprite->tags));
    main_def_ = SplitFrames(movie_->tags);
    main_.def = &main_def_;
    RunFrame(main_, 0);
}

Playback::~Playback() {
    sound_player_.StopAll();
}

// The control tags of each frame; definitions were taken up front.
Playback::TimelineDef Playback::SplitFrames(const std::vector<swf::Tag>& tags) {
    // Only placements, removals and sound starts are kept, and ShowFrame ends a frame. [Place,
    // ShowFrame, Place] gives two frames; [Place, ShowFrame, DefineShape] gives one.
    TimelineDef def;
    Frame frame;
    bool open = false;
    for (const swf::Tag& tag : tags) {
        if (std::holds_alternative<swf::ShowFrame>(tag)) {
            def.frames.push_back(std::move(frame));
            frame.clear();
            open = false;
        } else if (std::holds_alternative<swf::PlaceObject2>(tag) || std::holds_alternative<swf::RemoveObject2>(tag) ||
                   std::holds_alternative<swf::StartSound>(tag)) {
            frame.push_back(&tag);
            open = true;
        }
    }
    // Trailing control tags with no closing ShowFrame still make a frame, and a timeline with no
    // frames gets one empty frame. RunFrame(…, 0) and Rewind's frames.front() both depend on
    // frames never being empty.
    if (open || def.frames.empty()) def.frames.push_back(std::move(frame));
    return def;
}

void Playback::RunFrame(Timeline& timeline, int frame) {
    timeline.frame = frame;
    // Tags run in their order in the movie, so a removal followed by a placement at the same depth
    // ends with the new object.
    for (const swf::Tag* tag : timeline.def->frames[static_cast<std::size_t>(frame)]) {
        if (const auto* place = std::get_if<swf::PlaceObject2>(tag)) {
            Place(timeline, *place, frame);
        } else if (const auto* remove = std::get_if<swf::RemoveObject2>(tag)) {
            Remove(timeline, remove->depth);
        } else if (const auto* start = std::get_if<swf::StartSound>(tag)) {
            StartSound(*start);
        }
    }
}

void Playback::Place(Timeline& timeline, const swf::PlaceObject2& place, int frame) {
    changed_ = true;
    auto it = timeline.list.find(place.depth);
    // A plain placement replaces whatever holds the depth. A move to an empty depth is treated as
    // a new placement, which starts from defaults.
    if (!place.move || it == timeline.list.end()) {
        if (!place.character_id) return;  // nothing to move, nothing to place
        Remove(timeline, place.depth);
        Placement p;
        p.Update(place);
        Instantiate(timeline, place.depth, p, frame);
        return;
    }
    Instance& instance = it->second;
    if (place.character_id && *place.character_id != instance.placement.character) {
        // Another character takes the depth and keeps what the placement does not give.
        Placement p = instance.placement;
        p.Update(place);
        // Remove takes the old subtree out of instances_ before Instantiate counts the new one,
        // and a new sprite starts again at its frame 1.
        Remove(timeline, place.depth);
        Instantiate(timeline, place.depth, p, frame);
        return;
    }
    // The same character is only moved: the instance and its sprite timeline stay, so a sprite
    // keeps playing under its new matrix or colors.
    instance.placement.Update(place);
}

void Playback::Remove(Timeline& timeline, std::uint16_t depth) {
    auto it = timeline.list.find(depth);
    if (it == timeline.list.end()) return;
    changed_ = true;
    // Each instance of the subtree was counted when it was instantiated, so they are all
    // subtracted together.
    instances_ -= CountInstances(it->second);
    timeline.list.erase(it);
}

std::size_t Playback::CountInstances(const Instance& instance) {
    std::size_t n = 1;
    if (instance.timeline) {
        for (const auto& [depth, child] : instance.timeline->list) n += CountInstances(child);
    }
    return n;
}

void Playback::Instantiate(Timeline& timeline, std::uint16_t depth, const Placement& placement, int frame) {
    // Past the cap the placement is dropped and the depth stays empty; a later placement there
    // tries again.
    if (instances_ >= kMaxInstances) return;
    ++instances_;
    Instance& instance = timeline.list[depth];
    instance.placement = placement;
    instance.placed_frame = frame;
    // born keeps Step from stepping this sprite in the tick that created it, so its frame 1 is
    // shown first.
    instance.born = stepping_;
    auto sprite = sprites_.find(placement.character);
    // At kMaxNesting a sprite gets no timeline, and as no shape it paints nothing. Running its
    // frame 1 here instantiates its children, which count toward instances_ in turn.
    if (sprite != sprites_.end() && timeline.nesting < kMaxNesting) {
        instance.timeline = std::make_unique<Timeline>();
        instance.timeline->def = &sprite->second;
        instance.timeline->nesting = timeline.nesting + 1;
        RunFrame(*instance.timeline, 0);
    }
}

void Playback::StartSound(const swf::StartSound& start) {
    auto it = sounds_.find(start.sound_id);
    if (it != sounds_.end()) sound_player_.Start(start, *it->second);
}

// A tick at or below tick_ runs nothing. With tick_ 3, AdvanceTo(5) runs ticks 4 and 5, with
// stepping_ 4 and then 5.
bool Playback::AdvanceTo(std::int64_t tick) {
    while (tick_ < tick) {
        stepping_ = tick_ + 1;
        Step(main_);
        ++tick_;
    }
    // changed_ starts true, so the first call reports a change even if no tick runs.
    bool changed = changed_;
    changed_ = false;
    return changed;
}

void Playback::Step(Timeline& timeline) {
    int frames = static_cast<int>(timeline.def->frames.size());
    // A one-frame timeline never reruns its frame, so its placements and sounds happen once.
    if (frames > 1) {
        if (timeline.frame + 1 >= frames) {
            Rewind(timeline);
        } else {
            RunFrame(timeline, timeline.frame + 1);
        }
    }
    // Children step after their parent's frame has run, so a sprite placed by that frame has born
    // == stepping_ and keeps its frame 1.
    for (auto& [depth, child] : timeline.list) {
        if (child.timeline && child.born < stepping_) Step(*child.timeline);
    }
}

// Back to frame 1: what frame 1 places stays if it is still the object frame 1 made (a sprite
// keeps turning); everything else goes, and frame 1's placements and sounds run again.
void Playback::Rewind(Timeline& timeline) {
    // Replays frame 1's placements, moves and removals to find what frame 1 leaves at each depth.
    std::map<std::uint16_t, Placement> target;
    for (const swf::Tag* tag : timeline.def->frames.front()) {
        if (const auto* place = std::get_if<swf::PlaceObject2>(tag)) {
            auto it = target.find(place->depth);
            if (!place->move || it == target.end()) {
                if (!place->character_id) continue;
                Placement p;
                p.Update(*place);
                target[place->depth] = p;
            } else {
                it->second.Update(*place);
            }
        } else if (const auto* remove = std::get_if<swf::RemoveObject2>(tag)) {
            target.erase(remove->depth);
        }
    }
    std::vector<std::uint16_t> gone;
    for (const auto& [depth, instance] : timeline.list) {
        auto it = target.find(depth);
        // An instance survives only if frame 1 leaves its character at its depth and frame 1
        // itself placed it. If frame 3 re-placed the same sprite there, placed_frame is 2 and the
        // sprite is built again.
        if (it == target.end() || it->second.character != instance.placement.character || instance.placed_frame != 0) {
            gone.push_back(depth);
        }
    }
    for (std::uint16_t depth : gone) Remove(timeline, depth);
    // Overwriting the survivors' placements below does not mark a change by itself.
    changed_ = true;
    timeline.frame = 0;
    for (const auto& [depth, placement] : target) {
        auto it = timeline.list.find(depth);
        if (it != timeline.list.end()) {
            // A survivor takes frame 1's matrix, colors and clip depth but keeps its timeline and
            // born tick.
            it->second.placement = placement;
        } else {
            Instantiate(timeline, depth, placement, 0);
        }
    }
    // Sounds start after all placements, not in their order among frame 1's tags.
    for (const swf::Tag* tag : timeline.def->frames.front()) {
        if (const auto* start = std::get_if<swf::StartSound>(tag)) StartSound(*start);
    }
}

void Playback::Paint(QPainter& painter, const QTransform& to_device) const {
    PaintTimeline(painter, main_, to_device, ColorMix{});
}

void Playback::PaintTimeline(QPainter& painter, const Timeline& timeline, const QTransform& to_device,
                             const ColorMix& color) const {
    std::vector<std::uint16_t> masks;  // the depth up to which each open mask reaches
    for (const auto& [depth, instance] : timeline.list) {
        // A mask at depth d with clip depth c clips depths d+1 to c. A mask at depth 2 with clip
        // depth 5 clips depths 3 to 5 and is closed when depth 6 arrives.
        while (!masks.empty() && depth > masks.back()) {
            painter.restore();
            masks.pop_back();
        }
        const Placement& p = instance.placement;
        QTransform local = p.matrix * to_device;
        if (p.clip_depth != 0) {
            QPainterPath area;
            area.setFillRule(Qt::OddEvenFill);
            AddArea(area, instance, local);
            painter.save();
            // The area is already mapped to the device, so the clip is set under an identity
            // transform. Intersecting makes nested masks narrow each other, and the matching
            // restore brings back the earlier clip.
            painter.setTransform(QTransform());
            painter.setClipPath(area, Qt::IntersectClip);
            masks.push_back(p.clip_depth);
            continue;
        }
        // The instance's own color transform applies first, then the one accumulated from its
        // parents.
        ColorMix mix = p.color.Then(color);
        if (instance.timeline) {
            PaintTimeline(painter, *instance.timeline, local, mix);
        } else if (const ShapePaths* shape = Paths(p.character)) {
            PaintShape(painter, *shape, local, mix);
        }
    }
    // Restores the saves of masks still open, so the painter is left as it came.
    for (std::size_t i = 0; i < masks.size(); ++i) painter.restore();
}

void Playback::PaintShape(QPainter& painter, const ShapePaths& shape, const QTransform& to_device,
                          const ColorMix& color) const {
    painter.setTransform(to_device);
    for (const ShapeLayer& layer : shape.layers) {
        for (const FillPath& fill : layer.fills) {
            QColor c = color.Apply(fill.color);
            if (c.alpha() > 0) painter.fillPath(fill.path, c);
        }
        for (const LinePath& line : layer.lines) {
            QColor c = color.Apply(line.color);
            if (c.alpha() == 0) continue;
            QPen pen(c, line.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            // Line widths scale with the transform; a width of 0 draws a one-pixel hairline at any
            // scale.
            if (line.width == 0) pen.setCosmetic(true);
            painter.strokePath(line.path, pen);
        }
    }
}

QRectF Playback::PaintedArea(const QTransform& to_device) const {
    QRectF area;
    AddPaintedArea(area, main_, to_device);
    return area;
}

void Playback::AddPaintedArea(QRectF& area, const Timeline& timeline, const QTransform& to_device) const {
    for (const auto& [depth, instance] : timeline.list) {
        const Placement& p = instance.placement;
        // Masked content is still counted in full, so the rectangle may be larger than what is
        // painted.
        if (p.clip_depth != 0) continue;  // a mask is never painted itself
        const QTransform local = p.matrix * to_device;
        if (instance.timeline) {
            AddPaintedArea(area, *instance.timeline, local);
            continue;
        }
        const auto def = shape_defs_.find(p.character);
        if (def == shape_defs_.end()) continue;
        auto extent = extents_.find(p.character);
        // Extents are measured on first use and kept in extents_, apart from the shapes_ that
        // Paths fills.
        if (extent == extents_.end()) extent = extents_.emplace(p.character, MeasureShape(*def->second)).first;
        const ShapeExtent& e = extent->second;
        if (!e.edges) continue;
        // Round caps and joins reach half a line's width beyond the points; anti-aliasing and a
        // hairline one pixel more.
        const double half = e.widest_line / 2;
        // The half width is added in shape units before mapping, so it scales as the pen does: a
        // 40-twip line adds 20 twips on each side.
        QRectF reach = local.mapRect(e.points.adjusted(-half, -half, half, half));
        const double margin = e.hairline ? 3 : 2;
        reach.adjust(-margin, -margin, margin, margin);
        area = area.isNull() ? reach : area.united(reach);
    }
}

// A mask's area is the union of its shapes' fill areas in device units. Strokes and colors play no
// part, and masks inside a sprite mask are left out.
void Playback::AddArea(QPainterPath& area, const Instance& instance, const QTransform& to_device) const {
    if (instance.timeline) {
        for (const auto& [depth, child] : instance.timeline->list) {
            if (child.placement.clip_depth == 0) AddArea(area, child, child.placement.matrix * to_device);
        }
    } else if (const ShapePaths* shape = Paths(instance.placement.character)) {
        area.addPath(to_device.map(shape->area));
    }
}

// Builds a shape's paths on first request and keeps them. Ids that are not shapes, such as
// sprites, give nullptr. The pointer stays valid as shapes are added, because unordered_map does
// not move its elements.
const ShapePaths* Playback::Paths(std::uint16_t id) const {
    if (auto built = shapes_.find(id); built != shapes_.end()) return &built->second;
    const auto def = shape_defs_.find(id);
    if (def == shape_defs_.end()) return nullptr;
    return &shapes_.emplace(id, BuildShapePaths(*def->second)).first->second;
}

}  // namespace kiwaro::flashplayer
