#pragma once
// What the writing pad shows over the child's ink while the strokes are checked: the strokes
// written right, redrawn neatly; the hint after two misses; the star once the character is done.
#include <QColor>
#include <QImage>

#include "lesson/strokes/stroke_check.h"
#include "lesson/strokes/stroke_colours.h"

namespace kiwaro::lesson {

// The written strokes are redrawn in the movies' colour; the pen colour marks where the hinted
// stroke starts.
using strokes::kPenColour;
using strokes::kWrittenStroke;

// A transparent image of `pixels` × `pixels` with the marks for the quiz's state, the
// character's box laid over the whole pad: the neat strokes and the hint where the child is
// writing the character, as large as he writes it. Without `star` a finished character shows no
// star (a dictation gives it only for a character written without a miss).
QImage StrokeMarks(const strokes::StrokeQuiz& quiz, int pixels, bool star = true);

}  // namespace kiwaro::lesson
