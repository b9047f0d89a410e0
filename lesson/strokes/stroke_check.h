#pragma once
// Checks a child's stroke against the stroke a character expects next. Places are in the
// character's box (0 to 1 across and down), the box laid over the writing grid.
#include <cstddef>

#include "lesson/strokes/median_table.h"

namespace kiwaro::strokes {

// How a drawn stroke lies against one median, all in fractions of the box.
struct Fit {
    double shape = 0;   // mean distance of the drawn stroke's resampled points to the median
    double start = 0;   // from the drawn start to the median's start
    double end = 0;     // from the drawn end to the median's end
    double length = 0;  // drawn length minus the median's length
    double median = 0;  // the median's length
    double turn = 0;    // angle in radians between the two strokes' start-to-end directions
};

Fit Compare(const Polyline& drawn, const Polyline& median);
// Whether the fit is close enough for a young child's hand to count as that stroke.
bool Close(const Fit& fit);
// The drawn stroke counts as stroke `next` of the character: close to it, and closer to it than
// to any other of the character's strokes (so a stroke written out of order is refused).
bool Matches(const Polyline& drawn, const Medians& character, std::size_t next);

// One character written stroke by stroke.
class StrokeQuiz {
public:
    enum class Outcome { Accepted, Missed, Finished, Over };

    StrokeQuiz() = default;
    explicit StrokeQuiz(Medians character) : character_(std::move(character)) {}

    // Judges the stroke just drawn against the next expected one: Finished when it was the
    // last; a stroke after that is Over and changes nothing.
    Outcome Submit(const Polyline& drawn);
    // Back to the first stroke, misses forgotten.
    void Restart();

    const Medians& Character() const { return character_; }
    std::size_t Next() const { return next_; }
    bool Done() const { return next_ >= character_.size(); }
    // Misses on the stroke expected now.
    int Misses() const { return misses_; }
    // After two misses on one stroke its median is shown as a hint.
    bool Hinting() const { return !Done() && misses_ >= 2; }

private:
    Medians character_;
    std::size_t next_ = 0;
    int misses_ = 0;
};

}  // namespace kiwaro::strokes
