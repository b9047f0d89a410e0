#pragma once
// Checks a child's strokes, one by one in writing order, against a character's medians. Places
// are in the pad's box (0 to 1 across and down). A child writes the character where and as large
// as he likes: each stroke is judged where the strokes already written put the character.
#include <cstddef>
#include <vector>

#include "lesson/strokes/median_table.h"

namespace kiwaro::strokes {

// Where the child is writing the character: the data's box shrunk or grown by `scale` and moved
// by `offset`.
struct Frame {
    double scale = 1;
    Point offset;
    Point ToBox(const Point& p) const { return {offset.x + scale * p.x, offset.y + scale * p.y}; }
};

// Sums over pairs of points, a median's and a drawn stroke's, from which a frame is fitted.
struct PairSums {
    double n = 0, mx = 0, my = 0, dx = 0, dy = 0, md = 0, mm = 0;
};

// One character written stroke by stroke.
class StrokeQuiz {
public:
    enum class Outcome { Accepted, Missed, Finished, Over };

    StrokeQuiz() = default;
    explicit StrokeQuiz(Medians character);

    // Judges the stroke just drawn against the next expected one: Finished when it was the
    // last; a stroke after that is Over and changes nothing.
    Outcome Submit(const Polyline& drawn);
    // Back to the first stroke, misses and place forgotten.
    void Restart();

    const Medians& Character() const { return character_; }
    std::size_t Next() const { return next_; }
    bool Done() const { return next_ >= character_.size(); }
    // Misses on the stroke expected now.
    int Misses() const { return misses_; }
    // After two misses on one stroke its median is shown as a hint.
    bool Hinting() const { return !Done() && misses_ >= 2; }
    // Where the strokes accepted so far put the character; the data's own place before the first.
    const Frame& CurrentFrame() const { return frame_; }

private:
    struct Judgement {
        bool close = false;  // near enough for a young child's hand
        double score = 0;    // what ranks two close fits: the lower the nearer
    };
    // How the drawn stroke, resampled, lies against stroke k in the current frame.
    Judgement Judge(std::size_t k, const Polyline& drawn) const;

    Medians character_;
    std::vector<Polyline> samples_;  // each median resampled evenly along its length
    std::vector<double> lengths_;    // each median's length
    Point low_, high_;               // the corners of the box round every median
    std::size_t next_ = 0;
    int misses_ = 0;
    PairSums written_;  // the strokes accepted so far against their medians
    Frame frame_;
};

}  // namespace kiwaro::strokes
