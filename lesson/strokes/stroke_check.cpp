#include "lesson/strokes/stroke_check.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kiwaro::strokes {
namespace {

constexpr int kSamples = 24;

// Leniency for a young child's hand. Distances are in the character's own size (the frame's
// scale), so that a small character is judged as a large one, and limits grow with the stroke.
constexpr double kShape = 0.05;       // the stroke's way off the median's shape (root mean square
constexpr double kShapeShare = 0.12;  // over points matched along both), plus this share of its length
constexpr double kEnds = 0.10;        // each end off its place in the frame,
constexpr double kEndShare = 0.30;    // plus this share of the median's length
constexpr double kPlace = 0.13;       // the stroke's middle off its place in the frame
constexpr double kSize = 0.40;        // the stroke's size against the frame's (log of the ratio)
constexpr double kOverall = 1.5;      // all of these together: the sum of their squared shares
// The first stroke may stand anywhere: the character it starts must then be of a child's size
// and lie on the pad. Among places that fit, one near the middle is likelier.
constexpr double kTypicalScale = 0.85;
constexpr double kMinScale = 0.45;
constexpr double kMaxScale = 1.3;
constexpr double kScaleSpread = 0.5;  // log of the ratio to the typical scale, a unit of score
constexpr double kOverhang = 0.12;    // how far that character may reach past the pad's edge
constexpr double kCentred = 0.2;      // its middle this far off the pad's costs nothing,
constexpr double kOffCentre = 0.1;    // further than that a unit of score per this much
// A first stroke that fits a later one about as well is taken for the one expected: the place
// is not known yet, and a child writes in order far more often than not.
constexpr double kFirstMargin = 0.2;
// A frame's scale is held towards the typical one as firmly as a straight stroke this long
// would hold it, so that a dot or one short stroke says little about the character's size.
constexpr double kPriorLength = 0.25;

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

// Sums over the pairs (median[k], drawn[k]) of two resampled lines.
PairSums Sum(const Polyline& median, const Polyline& drawn) {
    PairSums p;
    for (std::size_t k = 0; k < median.size() && k < drawn.size(); ++k) {
        const Point& m = median[k];
        const Point& d = drawn[k];
        p.n += 1;
        p.mx += m.x;
        p.my += m.y;
        p.dx += d.x;
        p.dy += d.y;
        p.md += m.x * d.x + m.y * d.y;
        p.mm += m.x * m.x + m.y * m.y;
    }
    return p;
}

void Add(PairSums& to, const PairSums& p) {
    to.n += p.n;
    to.mx += p.mx;
    to.my += p.my;
    to.dx += p.dx;
    to.dy += p.dy;
    to.md += p.md;
    to.mm += p.mm;
}

// The scale and offset that carry the medians' points nearest to the drawn ones (least squares),
// the scale held towards `prior`.
Frame Fit(const PairSums& p, double prior, double lowest, double highest) {
    const double lambda = kSamples * kPriorLength * kPriorLength / 12;
    Frame frame;
    if (p.n <= 0) {
        frame.scale = prior;
        return frame;
    }
    const Point m{p.mx / p.n, p.my / p.n};
    const Point d{p.dx / p.n, p.dy / p.n};
    const double covariance = p.md - p.n * (m.x * d.x + m.y * d.y);
    const double variance = p.mm - p.n * (m.x * m.x + m.y * m.y);
    frame.scale = std::clamp((covariance + lambda * prior) / (std::max(variance, 0.0) + lambda), lowest, highest);
    frame.offset = {d.x - frame.scale * m.x, d.y - frame.scale * m.y};
    return frame;
}

Point Mean(const Polyline& line) {
    Point sum;
    for (const Point& p : line) {
        sum.x += p.x;
        sum.y += p.y;
    }
    return {sum.x / line.size(), sum.y / line.size()};
}

double Squared(double v) { return v * v; }

}  // namespace

StrokeQuiz::StrokeQuiz(Medians character) : character_(std::move(character)) {
    low_ = {INFINITY, INFINITY};
    high_ = {-INFINITY, -INFINITY};
    for (const Polyline& median : character_) {
        const double length = Length(median);
        lengths_.push_back(length);
        samples_.push_back(median.empty() ? Polyline(kSamples, Point{}) : Resample(median, length));
        for (const Point& p : median) {
            low_ = {std::min(low_.x, p.x), std::min(low_.y, p.y)};
            high_ = {std::max(high_.x, p.x), std::max(high_.y, p.y)};
        }
    }
}

StrokeQuiz::Judgement StrokeQuiz::Judge(std::size_t k, const Polyline& drawn) const {
    const Polyline& median = samples_[k];
    const bool first = next_ == 0;
    const double size = first ? kTypicalScale : frame_.scale;
    // The stroke's own place and size: how the median lies nearest to it.
    const Frame own = Fit(Sum(median, drawn), size, size / 4, size * 4);
    double residual = 0;
    for (int i = 0; i < kSamples; ++i) residual += Squared(Distance(own.ToBox(median[i]), drawn[i]));
    const double unit = first ? own.scale : frame_.scale;
    const double shape = std::sqrt(residual / kSamples) / unit / (kShape + kShapeShare * lengths_[k]);
    Judgement j;
    if (first) {
        // Where this stroke puts the whole character.
        const Point low = own.ToBox(low_), high = own.ToBox(high_);
        const double overhang = std::max({0.0, -low.x, -low.y, high.x - 1, high.y - 1}) / kOverhang;
        const double off = Distance({(low.x + high.x) / 2, (low.y + high.y) / 2}, {0.5, 0.5});
        j.close = shape <= 1 && overhang <= 1 && own.scale >= kMinScale && own.scale <= kMaxScale;
        j.score = Squared(shape) + Squared(overhang) + Squared(std::log(own.scale / kTypicalScale) / kScaleSpread) +
                  Squared(std::max(0.0, off - kCentred) / kOffCentre);
        return j;
    }
    const double allowance = (kEnds + kEndShare * lengths_[k]) * unit;
    const double start = Distance(drawn.front(), frame_.ToBox(median.front())) / allowance;
    const double end = Distance(drawn.back(), frame_.ToBox(median.back())) / allowance;
    const double place = Distance(Mean(drawn), frame_.ToBox(Mean(median))) / unit / kPlace;
    const double grown = std::abs(std::log(own.scale / unit)) / kSize;
    j.score = Squared(shape) + Squared(start) + Squared(end) + Squared(place) + Squared(grown);
    j.close = shape <= 1 && start <= 1 && end <= 1 && place <= 1 && grown <= 1 && j.score <= kOverall;
    return j;
}

StrokeQuiz::Outcome StrokeQuiz::Submit(const Polyline& drawn) {
    if (Done()) return Outcome::Over;
    const Polyline resampled = Resample(drawn, Length(drawn));
    bool matches = !resampled.empty();
    if (matches) {
        const Judgement wanted = Judge(next_, resampled);
        matches = wanted.close;
        // Refused when it fits a stroke still to come better: written out of order.
        for (std::size_t k = next_ + 1; matches && k < character_.size(); ++k) {
            const Judgement other = Judge(k, resampled);
            if (other.close && other.score + (next_ == 0 ? kFirstMargin : 0) < wanted.score) matches = false;
        }
    }
    if (!matches) {
        ++misses_;
        return Outcome::Missed;
    }
    Add(written_, Sum(samples_[next_], resampled));
    frame_ = Fit(written_, kTypicalScale, kMinScale, kMaxScale);
    ++next_;
    misses_ = 0;
    return Done() ? Outcome::Finished : Outcome::Accepted;
}

void StrokeQuiz::Restart() {
    next_ = 0;
    misses_ = 0;
    written_ = {};
    frame_ = {};
}

}  // namespace kiwaro::strokes
