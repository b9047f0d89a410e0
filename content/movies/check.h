#pragma once
// Reads a character movie back and says what is wrong with it, if anything.
#include <QStringList>
#include <span>
#include <vector>

#include "content/movies/moviedata.h"

namespace kiwaro::movies {

// Problems found: not CWS version 5; not a 500 x 400 pixel stage at 12 frames a second; a frame
// count that disagrees with the timeline; no MP3 voice started in the first frame with "no
// multiple"; the number of strokes revealed under masks and left standing in the last frame not
// that of `strokes` (the character's strokes in writing order), or revealed in another order; a
// size outside 5 KB to 80 KB. Empty when the movie is sound.
QStringList CheckMovie(std::span<const std::byte> file, const std::vector<Stroke>& strokes);

// The order in which a movie writes a character: for each stroke revealed under a mask, in the
// order the masks first show them, the index in `strokes` of the stroke whose outline lies where
// the revealed shape lies. Throws Failure when the file is not a movie.
std::vector<int> WrittenStrokeOrder(std::span<const std::byte> file, const std::vector<Stroke>& strokes);

}  // namespace kiwaro::movies
