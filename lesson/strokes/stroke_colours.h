#pragma once
// The colours of the character movies' strokes, which the pad's marks and the practice sheets
// take up so that a child sees the same strokes everywhere.
#include <QColor>

namespace kiwaro::strokes {

// The colour in which a character movie leaves its written strokes.
inline const QColor kWrittenStroke{43, 45, 66};
// The movie's pen colour: the stroke being written.
inline const QColor kPenColour{255, 99, 56};

}  // namespace kiwaro::strokes
