#pragma once
// One loaded movie: its shapes (paths built once), its timelines with their display lists, and
// its sounds. Frames advance by ticks; painting draws the current display list.
#include <QPainter>
#include <QTransform>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/flashplayer/movie_sounds.h"
#include "platform/flashplayer/paint_bounds.h"
#include "platform/flashplayer/shapes.h"
#include "platform/swf/swf.h"

namespace kiwaro::flashplayer {

class Playback {
public:
    // Builds every shape's paths and runs frame 1. Throws kiwaro::Failure, saying why, when a
    // frame could paint more than the bounds of paint_bounds.h allow.
    explicit Playback(swf::Movie movie);
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // Silences the movie's sounds at once; the playback may then be freed later, elsewhere.
    void StopSounds() { sound_player_.StopAll(); }

    const swf::Rect& Stage() const { return movie_->frame_size; }
    // The most a frame of the movie paints, as counted at load.
    const PaintLoad& Load() const { return load_; }
    double FramesPerSecond() const { return movie_->FramesPerSecond(); }

    // Runs the frames up to `tick` (frame 1 is tick 0; the main timeline loops back to frame 1
    // after its last frame, every sprite steps once a tick). True when the picture may differ.
    bool AdvanceTo(std::int64_t tick);
    std::int64_t Tick() const { return tick_; }

    // Paints the display list; `to_device` maps stage twips to the device.
    void Paint(QPainter& painter, const QTransform& to_device) const;
    // A rectangle holding every device pixel that Paint can change in the current frame; empty
    // when it paints nothing. Safe beside a Paint running on another thread.
    QRectF PaintedArea(const QTransform& to_device) const;

private:
    struct ColorMix {
        float mult[4] = {1, 1, 1, 1};
        float add[4] = {0, 0, 0, 0};
        // This transform applied first, then `outer`.
        ColorMix Then(const ColorMix& outer) const;
        QColor Apply(const swf::Rgba& c) const;
    };
    struct Placement {
        std::uint16_t character = 0;
        QTransform matrix;
        ColorMix color;
        std::uint16_t clip_depth = 0;  // 0: not a mask
        void Update(const swf::PlaceObject2& place);
    };
    using Frame = std::vector<const swf::Tag*>;
    struct TimelineDef {
        std::vector<Frame> frames;
    };
    struct Timeline;
    struct Instance {
        Placement placement;
        int placed_frame = 0;
        std::int64_t born = 0;  // the tick that placed it; it shows its first frame in that tick
        std::unique_ptr<Timeline> timeline;
    };
    struct Timeline {
        const TimelineDef* def = nullptr;
        int nesting = 0;
        int frame = 0;
        std::map<std::uint16_t, Instance> list;  // by depth
    };

    static TimelineDef SplitFrames(const std::vector<swf::Tag>& tags);
    void RunFrame(Timeline& timeline, int frame);
    void Place(Timeline& timeline, const swf::PlaceObject2& place, int frame);
    void Remove(Timeline& timeline, std::uint16_t depth);
    void StartSound(const swf::StartSound& start);
    void Instantiate(Timeline& timeline, std::uint16_t depth, const Placement& placement, int frame);
    void Step(Timeline& timeline);
    void Rewind(Timeline& timeline);
    static std::size_t CountInstances(const Instance& instance);

    void PaintTimeline(QPainter& painter, const Timeline& timeline, const QTransform& to_device,
                       const ColorMix& color) const;
    void PaintShape(QPainter& painter, const ShapePaths& shape, const QTransform& to_device,
                    const ColorMix& color) const;
    void AddArea(QPainterPath& area, const Instance& instance, const QTransform& to_device) const;
    void AddPaintedArea(QRectF& area, const Timeline& timeline, const QTransform& to_device) const;

    std::shared_ptr<const swf::Movie> movie_;
    PaintLoad load_;
    // A shape's paths are built when it is first painted: a movie shows its strokes one by one,
    // and building them all up front would hold back its first frame.
    const ShapePaths* Paths(std::uint16_t id) const;
    std::unordered_map<std::uint16_t, const swf::DefineShape*> shape_defs_;
    mutable std::unordered_map<std::uint16_t, ShapePaths> shapes_;
    mutable std::unordered_map<std::uint16_t, ShapeExtent> extents_;  // only PaintedArea uses it
    std::unordered_map<std::uint16_t, TimelineDef> sprites_;
    std::unordered_map<std::uint16_t, const swf::DefineSound*> sounds_;
    TimelineDef main_def_;
    Timeline main_;
    MovieSounds sound_player_;
    std::size_t instances_ = 0;
    std::int64_t tick_ = 0;
    std::int64_t stepping_ = 0;  // the tick being run
    bool changed_ = true;
};

}  // namespace kiwaro::flashplayer
