#pragma once
// Reads a character movie back and says what is wrong with it, if anything.
#include <QStringList>
#include <span>

namespace kiwaro::movies {

// Problems found: not CWS version 5; not a 500 x 400 pixel stage at 12 frames a second; a frame
// count that disagrees with the timeline; no MP3 voice started in the first frame with "no
// multiple"; the number of strokes revealed under masks and left standing in the last frame not
// equal to `strokes`; a size outside 5 KB to 80 KB. Empty when the movie is sound.
QStringList CheckMovie(std::span<const std::byte> file, int strokes);

}  // namespace kiwaro::movies
