#include "platform/flashplayer/paint_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/flashplayer/characters.h"
#include "platform/flashplayer/shapes.h"

namespace kiwaro::flashplayer {
namespace {

using Count = std::uint64_t;

// Sprites placed in sprites multiply: the sums saturate instead of wrapping.
Count Add(Count a, Count b) { return a > std::numeric_limits<Count>::max() - b ? std::numeric_limits<Count>::max() : a + b; }

// What an object costs to paint, in its own twips before its placement scales it.
struct Cost {
    Count edges = 0;
    Count instances = 0;
    Count masks = 0;
    Count started = 0;  // sounds started in one frame
    // The area its fills and strokes can cover, and how many pieces that area comes in: the
    // painter clips each piece to the stage, so no piece costs more than the stage.
    double area = 0;
    double pieces = 0;

    void TakeLargest(const Cost& o) {
        edges = std::max(edges, o.edges);
        instances = std::max(instances, o.instances);
        masks = std::max(masks, o.masks);
        started = std::max(started, o.started);
        area = std::max(area, o.area);
        pieces = std::max(pieces, o.pieces);
    }
};

// A hairline is one screen pixel wide at any scale; it counts as a line one stage pixel wide.
constexpr double kHairline = 20;

double Distance(swf::Point a, swf::Point b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y); }

// A fill covers no more than the box around its edges; a stroke no more than each edge's length
// and one width more, times the width (the round joins and caps included).
Cost ShapeCost(const swf::DefineShape& shape) {
    Cost cost;
    const swf::Styles* styles = &shape.styles;
    struct Box {
        double left, top, right, bottom;
    };
    std::vector<std::optional<Box>> fills(styles->fills.size() + 1);  // by style index
    std::uint32_t fill0 = 0, fill1 = 0, line = 0;
    const auto close_layer = [&] {
        for (const std::optional<Box>& box : fills) {
            if (!box) continue;
            cost.area += (box->right - box->left) * (box->bottom - box->top);
            cost.pieces += 1;
        }
    };
    const auto extend = [&](std::uint32_t fill, swf::Point p) {
        if (fill == 0 || fill >= fills.size()) return;
        std::optional<Box>& box = fills[fill];
        if (!box) box = Box{double(p.x), double(p.y), double(p.x), double(p.y)};
        *box = {std::min<double>(box->left, p.x), std::min<double>(box->top, p.y), std::max<double>(box->right, p.x),
                std::max<double>(box->bottom, p.y)};
    };
    WalkShape(
        shape,
        [&](const swf::StyleChange& change) {
            if (change.new_styles) {
                close_layer();
                styles = &*change.new_styles;
                fills.assign(styles->fills.size() + 1, std::nullopt);
                fill0 = fill1 = line = 0;
            }
            if (change.fill0) fill0 = *change.fill0;
            if (change.fill1) fill1 = *change.fill1;
            if (change.line) line = *change.line;
        },
        [&](swf::Point from, const swf::Point* control, swf::Point to) {
            ++cost.edges;
            if (fill0 != fill1) {
                for (const std::uint32_t fill : {fill0, fill1}) {
                    extend(fill, from);
                    if (control) extend(fill, *control);
                    extend(fill, to);
                }
            }
            if (line > 0 && line <= styles->lines.size()) {
                const double width = std::max<double>(styles->lines[line - 1].width, kHairline);
                const double length = control ? Distance(from, *control) + Distance(*control, to) : Distance(from, to);
                cost.area += (length + width) * width;
                cost.pieces += 1;
            }
        });
    close_layer();
    return cost;
}

// How much a matrix can grow an area: the absolute value of its determinant.
double AreaScale(const swf::Matrix& m) {
    const double a = m.scale_x / 65536.0, b = m.rotate_skew0 / 65536.0;
    const double c = m.rotate_skew1 / 65536.0, d = m.scale_y / 65536.0;
    return std::abs(a * d - b * c);
}

class Estimate {
public:
    explicit Estimate(const swf::Movie& movie) : characters_(IndexCharacters(movie)) {
        for (const swf::Tag& tag : movie.tags) {
            if (const auto* shape = std::get_if<swf::DefineShape>(&tag)) {
                // Every definition is read and kept, a later one of an id too, so all count here.
                Count edges = 0;
                WalkShape(*shape, [](const swf::StyleChange&) {}, [&](swf::Point, const swf::Point*, swf::Point) { ++edges; });
                defined_ = Add(defined_, edges);
            } else if (std::holds_alternative<swf::DefineSound>(tag)) {
                ++sounds_;
            }
        }
        const swf::Rect& stage = movie.frame_size;
        stage_area_ = std::max(0.0, double(stage.x_max) - stage.x_min) * std::max(0.0, double(stage.y_max) - stage.y_min);
    }

    PaintLoad Worst(const std::vector<swf::Tag>& tags) {
        const Cost cost = Timeline(tags, 0);
        PaintLoad load;
        load.edges = cost.edges;
        load.instances = cost.instances;
        load.defined = defined_;
        // A stage without area shows nothing.
        load.stages = stage_area_ > 0 ? cost.area / stage_area_ : 0;
        load.masks = cost.masks;
        load.sounds = sounds_;
        load.started = cost.started;
        return load;
    }

private:
    // A depth holds one object at a time: its worst is the largest object ever placed there, at
    // the largest scale it is ever given. The main timeline's depths are clipped to the stage.
    Cost Timeline(const std::vector<swf::Tag>& tags, int nesting) {
        struct Depth {
            Cost worst;
            double scale = 0;
            bool mask = false;
        };
        std::map<std::uint16_t, Depth> depths;
        Count starting = 0;  // sounds the frame being read starts
        Count most_started = 0;
        for (const swf::Tag& tag : tags) {
            if (const auto* start = std::get_if<swf::StartSound>(&tag)) {
                if (!start->stop && characters_.sounds.contains(start->sound_id)) ++starting;
            } else if (std::holds_alternative<swf::ShowFrame>(tag)) {
                most_started = std::max(most_started, starting);
                starting = 0;
            } else if (const auto* place = std::get_if<swf::PlaceObject2>(&tag)) {
                Depth& depth = depths[place->depth];
                // A new object without a matrix stands unscaled; a move without one keeps its own.
                if (place->matrix) {
                    depth.scale = std::max(depth.scale, AreaScale(*place->matrix));
                } else if (place->character_id) {
                    depth.scale = std::max(depth.scale, 1.0);
                }
                if (place->clip_depth) depth.mask = true;
                if (place->character_id) depth.worst.TakeLargest(Character(*place->character_id, nesting));
            }
        }
        most_started = std::max(most_started, starting);
        Cost sum;
        sum.started = most_started;
        for (const auto& [number, depth] : depths) {
            const Cost& worst = depth.worst;
            sum.edges = Add(sum.edges, worst.edges);
            sum.instances = Add(sum.instances, worst.instances);
            sum.masks = Add(sum.masks, Add(worst.masks, depth.mask ? 1 : 0));
            sum.started = Add(sum.started, worst.started);
            double area = worst.area * depth.scale;
            if (nesting == 0) area = std::min(area, worst.pieces * stage_area_);
            sum.area += area;
            sum.pieces += worst.pieces;
        }
        return sum;
    }

    // An object placed in a timeline of the given nesting: a shape, or a sprite with its own
    // timeline one level deeper (past the last level a sprite shows nothing).
    Cost Character(std::uint16_t id, int nesting) {
        Cost cost;
        if (auto shape = characters_.shapes.find(id); shape != characters_.shapes.end()) {
            auto known = shape_costs_.find(id);
            if (known == shape_costs_.end()) known = shape_costs_.emplace(id, ShapeCost(*shape->second)).first;
            cost = known->second;
        } else if (auto sprite = characters_.sprites.find(id); sprite != characters_.sprites.end() && nesting < kMaxNesting) {
            const std::uint32_t key = std::uint32_t{id} << 8 | static_cast<std::uint32_t>(nesting);
            auto known = sprite_costs_.find(key);
            if (known == sprite_costs_.end()) known = sprite_costs_.emplace(key, Timeline(sprite->second->tags, nesting + 1)).first;
            cost = known->second;
        }
        cost.instances = Add(cost.instances, 1);
        return cost;
    }

    Characters characters_;
    std::unordered_map<std::uint16_t, Cost> shape_costs_;
    std::unordered_map<std::uint32_t, Cost> sprite_costs_;
    Count defined_ = 0;
    Count sounds_ = 0;
    double stage_area_ = 0;
};

}  // namespace

PaintLoad WorstFrame(const swf::Movie& movie) { return Estimate(movie).Worst(movie.tags); }

std::optional<QString> PastBounds(const PaintLoad& load) {
    const auto past = [](const QString& what) {
        return QStringLiteral("影片太复杂，%1；文件可能已损坏，请重新安装本软件").arg(what);
    };
    if (load.defined > kMaxMovieEdges) {
        return past(QStringLiteral("它的图形共有 %1 条边，超过上限 %2").arg(load.defined).arg(kMaxMovieEdges));
    }
    if (load.edges > kMaxFrameEdges) {
        return past(QStringLiteral("一帧可能要画 %1 条边，超过上限 %2").arg(load.edges).arg(kMaxFrameEdges));
    }
    if (load.instances > kMaxFrameInstances) {
        return past(QStringLiteral("一帧可能要放 %1 个对象，超过上限 %2").arg(load.instances).arg(kMaxFrameInstances));
    }
    if (!(load.stages <= kMaxFrameStages)) {
        return past(QStringLiteral("一帧可能要涂满画面 %1 次，超过上限 %2").arg(load.stages, 0, 'f', 0).arg(kMaxFrameStages));
    }
    if (load.masks > kMaxFrameMasks) {
        return past(QStringLiteral("一帧可能有 %1 个遮罩，超过上限 %2").arg(load.masks).arg(kMaxFrameMasks));
    }
    if (load.sounds > kMaxMovieSounds) {
        return past(QStringLiteral("它有 %1 个声音，超过上限 %2").arg(load.sounds).arg(kMaxMovieSounds));
    }
    if (load.started > kMaxFrameSounds) {
        return past(QStringLiteral("一帧可能要播放 %1 个声音，超过上限 %2").arg(load.started).arg(kMaxFrameSounds));
    }
    return std::nullopt;
}

PaintLoad CheckPaintBounds(const swf::Movie& movie) {
    const PaintLoad load = WorstFrame(movie);
    if (const std::optional<QString> why = PastBounds(load)) throw Failure(*why);
    return load;
}

bool Everyday(const PaintLoad& load) {
    // Twice what our busiest movies paint (bench_hostile lists them).
    return load.edges <= 30000 && load.instances <= 200 && load.stages <= 8 && load.masks <= 48;
}

}  // namespace kiwaro::flashplayer
