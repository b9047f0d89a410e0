#pragma once
// One character movie: a writing grid, the character written stroke by stroke, its reading and
// two example words, and the voice. Stage 500 x 400 pixels; the lesson window shows it 1.2 times
// larger with its left 47 pixels cut off and covers its lower corners with the pinwheel and the
// photo, so everything lies at x >= 60 and above y = 300.
#include <QRawFont>
#include <QRectF>
#include <QTransform>
#include <vector>

#include "content/movies/moviedata.h"
#include "platform/swf/swf.h"

namespace kiwaro::movies {

struct Fonts {
    QRawFont reading;  // the big pinyin
    QRawFont pinyin;   // the words' pinyin
    QRawFont hanzi;    // the words
};

// The square (stage pixels) that the character's 1024-unit box fills.
QRectF CharacterBox();
// From the stroke data's units to the stage's twips.
QTransform UnitsToTwips();

// The timeline (12 frames a second): the grid with a pale copy of the character for half a
// second; then each stroke revealed along its median under a growing mask, in the highlight
// colour, turning dark when done, with a short pause; then the whole character held. The voice
// starts in the first frame, not again while it still plays.
swf::Movie ComposeMovie(const CharacterLine& line, const std::vector<Stroke>& strokes, const Fonts& fonts,
                        swf::DefineSound voice);

}  // namespace kiwaro::movies
