#include "lesson/strokes/stroke_check.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiwaro::strokes {
namespace {

constexpr int kSamples = 24;

double Distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

double Length(const Polyline& line) {
    double total = 0;
    for (std::size_t i = 1; i < line.size(); ++i) total += Distance(line[i - 1], line[i]);
    return total;
}

// kSamples points spaced evenly along the line; a line without length gives its first point.
Polyline Resample(const Polyline& line, double length) {
    Polyline out;
    out.reserve(kSamples);
    if (line.empty()) return out;
    if (length <= 0 || line.size() < 2) return Polyline(kSamples, line.front());
    const double step = length / (kSamples - 1);
    std::size_t segment = 1;
    double walked = 0;  // along the line up to the start of `segment`
    for (int i = 0; i < kSamples; ++i) {
        const double wanted = i == kSamples - 1 ? length : i * step;
        double piece = Distance(line[segment - 1], line[segment]);
        while (walked + piece < wanted && segment + 1 < line.size()) {
            walked += piece;
            ++segment;
            piece = Distance(line[segment - 1], line[segment]);
        }
        const double t = piece > 0 ? std::clamp((wanted - walked) / piece, 0.0, 1.0) : 0.0;
        const Point& a = line[segment - 1];
        const Point& b = line[segment];
        out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
    return out;
}

double DistanceToSegment(const Point& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double squared = dx * dx + dy * dy;
    const double t = squared > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / squared, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + dx * t), p.y - (a.y + dy * t));
}

double DistanceToLine(const Point& p, const Polyline& line) {
    if (line.size() == 1) return Distance(p, line.front());
    double best = INFINITY;
    for (std::size_t i = 1; i < line.size(); ++i) best = std::min(best, DistanceToSegment(p, line[i - 1], line[i]));
    return best;
}

double Direction(const Polyline& line) { return std::atan2(line.back().y - line.front().y, line.back().x - line.front().x); }

// What ranks two close fits: the nearer stroke wins.
double Score(const Fit& fit) { return fit.shape + (fit.start + fit.end) / 2; }

// Leniency for a young child's hand, in fractions of the box.
constexpr double kShape = 0.10;
constexpr double kEnds = 0.20;
constexpr double kLength = 0.15;       // plus a share of the median's length:
constexpr double kLengthShare = 0.45;
constexpr double kDirectionFrom = 0.12;  // strokes shorter than this have no direction worth checking
constexpr double kTurn = std::numbers::pi / 3;

}  // namespace

Fit Compare(const Polyline& drawn, const Polyline& median) {
    Fit fit;
    if (drawn.empty() || median.empty()) {
        fit.shape = fit.start = fit.end = INFINITY;
        return fit;
    }
    const double drawnLength = Length(drawn);
    fit.median = Length(median);
    fit.length = drawnLength - fit.median;
    double sum = 0;
    for (const Point& p : Resample(drawn, drawnLength)) sum += DistanceToLine(p, median);
    fit.shape = sum / kSamples;
    fit.start = Distance(drawn.front(), median.front());
    fit.end = Distance(drawn.back(), median.back());
    if (drawnLength > 0 && fit.median > 0) {
        fit.turn = std::abs(std::remainder(Direction(drawn) - Direction(median), 2 * std::numbers::pi));
    }
    return fit;
}

bool Close(const Fit& fit) {
    if (!(fit.shape <= kShape && fit.start <= kEnds && fit.end <= kEnds)) return false;
    if (std::abs(fit.length) > kLength + kLengthShare * fit.median) return false;
    return fit.median < kDirectionFrom || fit.turn <= kTurn;
}

bool Matches(const Polyline& drawn, const Medians& character, std::size_t next) {
    if (next >= character.size()) return false;
    const Fit wanted = Compare(drawn, character[next]);
    if (!Close(wanted)) return false;
    const double score = Score(wanted);
    for (std::size_t k = 0; k < character.size(); ++k) {
        if (k == next) continue;
        const Fit other = Compare(drawn, character[k]);
        if (Close(other) && Score(other) < score) return false;
    }
    return true;
}

StrokeQuiz::Outcome StrokeQuiz::Submit(const Polyline& drawn) {
    if (Done()) return Outcome::Over;
    if (!Matches(drawn, character_, next_)) {
        ++misses_;
        return Outcome::Missed;
    }
    ++next_;
    misses_ = 0;
    return Done() ? Outcome::Finished : Outcome::Accepted;
}

void StrokeQuiz::Restart() {
    next_ = 0;
    misses_ = 0;
}

}  // namespace kiwaro::strokes
