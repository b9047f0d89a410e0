#pragma once
// How much a movie may ask one frame to paint, and how many sounds it may hold and start. A
// crafted movie can place shapes of hundreds of thousands of edges, sprites full of them, wide
// strokes or fills over the whole stage by the thousand, nested masks, or thousands of sounds,
// and stall the window or fill the memory for minutes.
#include <QString>

#include <cstdint>
#include <optional>

#include "platform/swf/swf.h"

namespace kiwaro::flashplayer {

// Far above our largest movie (see bench/flashplayer/bench_hostile_movies).
inline constexpr std::uint64_t kMaxFrameEdges = 100000;
inline constexpr std::uint64_t kMaxFrameInstances = 5000;
// Every shape's paths are built at load, placed or not.
inline constexpr std::uint64_t kMaxMovieEdges = 400000;
// The area one frame may fill, stroke and mask, in stages: the whole stage painted this many
// times over.
inline constexpr double kMaxFrameStages = 400;
// Masks open at once in a frame: each holds a clip of the stage's size while it is open.
inline constexpr std::uint64_t kMaxFrameMasks = 256;
// Sounds the movie defines, and sounds one frame may start.
inline constexpr std::uint64_t kMaxMovieSounds = 256;
inline constexpr std::uint64_t kMaxFrameSounds = 64;
// Sprites nest no deeper than this; deeper placements show nothing.
inline constexpr int kMaxNesting = 8;

struct PaintLoad {
    std::uint64_t edges = 0;      // edges of every shape on show, masks included
    std::uint64_t instances = 0;  // placed objects, sprites' contents included
    std::uint64_t defined = 0;    // edges of every shape the movie defines
    double stages = 0;            // area filled, stroked and masked, in stages
    std::uint64_t masks = 0;      // masks on show
    std::uint64_t sounds = 0;     // sounds the movie defines
    std::uint64_t started = 0;    // sounds one frame starts, sprites' included
};

// The most any frame of the movie can show: per timeline, every depth it places to, each with
// the largest of the objects it ever places there. Linear in the movie's tags.
PaintLoad WorstFrame(const swf::Movie& movie);

// Why a movie with this load is refused, in words a person can read; nothing within the bounds.
std::optional<QString> PastBounds(const PaintLoad& load);

// The movie's load; throws kiwaro::Failure, with a reason a person can read, when a frame of
// the movie could paint more than the bounds allow.
PaintLoad CheckPaintBounds(const swf::Movie& movie);

// Whether a frame of this load paints no more than our own movies do: quick enough to draw on
// the window's thread.
bool Everyday(const PaintLoad& load);

}  // namespace kiwaro::flashplayer
