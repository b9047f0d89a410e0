#include "platform/flashplayer/paint_bounds.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>

#include "platform/failure/failure.h"

namespace kiwaro::flashplayer {
namespace {

using Count = std::uint64_t;

// Sprites placed in sprites multiply: the sums saturate instead of wrapping.
Count Add(Count a, Count b) { return a > std::numeric_limits<Count>::max() - b ? std::numeric_limits<Count>::max() : a + b; }

Count Edges(const swf::DefineShape& shape) {
    return static_cast<Count>(std::count_if(shape.records.begin(), shape.records.end(), [](const swf::ShapeRecord& r) {
        return !std::holds_alternative<swf::StyleChange>(r);
    }));
}

class Estimate {
public:
    explicit Estimate(const swf::Movie& movie) {
        // The first definition of an id is the one that plays, as in the player.
        for (const swf::Tag& tag : movie.tags) {
            if (const auto* shape = std::get_if<swf::DefineShape>(&tag)) {
                const Count edges = Edges(*shape);
                defined_ = Add(defined_, edges);
                shapes_.try_emplace(shape->id, edges);
            } else if (const auto* sprite = std::get_if<swf::DefineSprite>(&tag)) {
                sprites_.try_emplace(sprite->id, &sprite->tags);
            }
        }
    }

    PaintLoad Worst(const std::vector<swf::Tag>& tags) {
        PaintLoad load = Timeline(tags, 0);
        load.defined = defined_;
        return load;
    }

private:
    // A depth holds one object at a time: its worst is the largest object ever placed there.
    PaintLoad Timeline(const std::vector<swf::Tag>& tags, int nesting) {
        std::map<std::uint16_t, PaintLoad> depths;
        for (const swf::Tag& tag : tags) {
            const auto* place = std::get_if<swf::PlaceObject2>(&tag);
            if (!place || !place->character_id) continue;
            const PaintLoad object = Character(*place->character_id, nesting);
            PaintLoad& worst = depths[place->depth];
            worst.edges = std::max(worst.edges, object.edges);
            worst.instances = std::max(worst.instances, object.instances);
        }
        PaintLoad sum;
        for (const auto& [depth, worst] : depths) {
            sum.edges = Add(sum.edges, worst.edges);
            sum.instances = Add(sum.instances, worst.instances);
        }
        return sum;
    }

    // An object placed in a timeline of the given nesting: a shape, or a sprite with its own
    // timeline one level deeper (past the last level a sprite shows nothing).
    PaintLoad Character(std::uint16_t id, int nesting) {
        PaintLoad load{0, 1, 0};
        if (auto shape = shapes_.find(id); shape != shapes_.end()) {
            load.edges = shape->second;
            return load;
        }
        auto sprite = sprites_.find(id);
        if (sprite == sprites_.end() || nesting >= kMaxNesting) return load;
        const std::uint32_t key = std::uint32_t{id} << 8 | static_cast<std::uint32_t>(nesting);
        auto known = memo_.find(key);
        if (known == memo_.end()) known = memo_.emplace(key, Timeline(*sprite->second, nesting + 1)).first;
        load.edges = known->second.edges;
        load.instances = Add(load.instances, known->second.instances);
        return load;
    }

    std::unordered_map<std::uint16_t, Count> shapes_;
    std::unordered_map<std::uint16_t, const std::vector<swf::Tag>*> sprites_;
    std::unordered_map<std::uint32_t, PaintLoad> memo_;
    Count defined_ = 0;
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
    return std::nullopt;
}

void CheckPaintBounds(const swf::Movie& movie) {
    if (const std::optional<QString> why = PastBounds(WorstFrame(movie))) throw Failure(*why);
}

}  // namespace kiwaro::flashplayer
