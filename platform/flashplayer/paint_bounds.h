#pragma once
// How much a movie may ask one frame to paint. A crafted movie can place shapes of hundreds of
// thousands of edges, or sprites full of them, and stall the window's thread for minutes.
#include <cstdint>

#include "platform/swf/swf.h"

namespace kiwaro::flashplayer {

// Far above our largest movie (see bench/flashplayer/bench_hostile_movies).
inline constexpr std::uint64_t kMaxFrameEdges = 100000;
inline constexpr std::uint64_t kMaxFrameInstances = 5000;
// Every shape's paths are built at load, placed or not.
inline constexpr std::uint64_t kMaxMovieEdges = 400000;
// Sprites nest no deeper than this; deeper placements show nothing.
inline constexpr int kMaxNesting = 8;

struct PaintLoad {
    std::uint64_t edges = 0;      // edges of every shape on show, masks included
    std::uint64_t instances = 0;  // placed objects, sprites' contents included
    std::uint64_t defined = 0;    // edges of every shape the movie defines
};

// The most any frame of the movie can show: per timeline, every depth it places to, each with
// the largest of the objects it ever places there. Linear in the movie's tags.
PaintLoad WorstFrame(const swf::Movie& movie);

// Throws kiwaro::Failure, with a reason a person can read, when a frame of the movie could
// paint more than the bounds allow.
void CheckPaintBounds(const swf::Movie& movie);

}  // namespace kiwaro::flashplayer
