// Prints how the stroke check judges a child's writing, synthesised from the medians the program
// carries, over every character of the table: for each way of writing, the share of correct
// strokes accepted at the first try (and of first strokes alone, which may stand anywhere), of
// strokes written out of order refused and of other characters' strokes refused; then the check's
// cost per stroke.
//
// A synthesised character: the child picks a place and a size for the whole character (the
// writing below says which), then writes its strokes in order through the pad's StrokeQuiz. Each
// stroke is the median carried into that place, moved a little as a whole and point by point,
// shaped by the way of writing, then walked like a mouse: 1 to 12 pixels of the 200-pixel pad
// between reported positions, each on a whole pixel. Before each correct stroke the same child
// writes, on a copy of the quiz, a stroke of the character other than the expected one and a
// stroke of another character, both in the same place and size. A correct stroke that is refused
// is written again, up to five times, as a child does; a character still stuck counts its
// remaining strokes as refused.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "lesson/strokes/median_table.h"
#include "lesson/strokes/stroke_check.h"
#include "platform/resources/resources.h"

using namespace kiwaro::strokes;

namespace {

constexpr double kPad = 200.0;
using Uniform = std::uniform_real_distribution<double>;

enum class Writing { Loose, Neat, Wobbly, Hooked, Sparse, Small, OffCentre };

struct Way {
    Writing writing;
    const char* name;
};
constexpr Way kWays[] = {
    {Writing::Neat, "neat, full size"},
    {Writing::Wobbly, "wobbly, tilted, long or short"},
    {Writing::Hooked, "hooks, tails, overshoot"},
    {Writing::Sparse, "sparse: 3 to 5 points"},
    {Writing::Small, "small: 60-75 % in the middle"},
    {Writing::OffCentre, "off-centre: 10-15 % to a corner"},
    {Writing::Loose, "loose: 8 % on the data's place"},
};

// Where and how large the child writes the character: box = centre + size * (data - 0.5).
struct Place {
    double size = 1;
    Point centre{0.5, 0.5};
    Point Box(const Point& p) const { return {centre.x + size * (p.x - 0.5), centre.y + size * (p.y - 0.5)}; }
};

Place PickPlace(Writing writing, std::mt19937& random) {
    Uniform near(-0.03, 0.03);
    Place place;
    switch (writing) {
        case Writing::Loose:
            return place;
        case Writing::Small:
            place.size = Uniform(0.60, 0.75)(random);
            break;
        case Writing::OffCentre: {
            const double toward = Uniform(0.10, 0.15)(random);
            const double other = Uniform(0.10, 0.15)(random);
            const int corner = std::uniform_int_distribution<int>(0, 3)(random);
            place.centre = {0.5 + (corner & 1 ? toward : -toward), 0.5 + (corner & 2 ? other : -other)};
            return place;
        }
        default:
            place.size = Uniform(0.90, 1.0)(random);
            break;
    }
    place.centre = {0.5 + near(random), 0.5 + near(random)};
    return place;
}

double Length(const Polyline& line) {
    double total = 0;
    for (std::size_t i = 1; i < line.size(); ++i) total += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    return total;
}

// The point `at` along the line (0 to its length).
Point Along(const Polyline& line, double at) {
    for (std::size_t i = 1; i < line.size(); ++i) {
        const double piece = std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
        if (at <= piece || i + 1 == line.size()) {
            const double t = piece > 0 ? std::clamp(at / piece, 0.0, 1.0) : 0.0;
            return {line[i - 1].x + (line[i].x - line[i - 1].x) * t, line[i - 1].y + (line[i].y - line[i - 1].y) * t};
        }
        at -= piece;
    }
    return line.back();
}

// The line carried into the child's place, as that child's hand writes it.
Polyline Shape(const Polyline& median, const Place& place, Writing writing, std::mt19937& random) {
    Uniform unit(-1.0, 1.0), share(0.0, 1.0);
    Polyline line;
    if (writing == Writing::Loose) {
        // Up to 8 % of the grid across and down, part a shift of the whole stroke, part wobble.
        const double a = share(random);
        const Point shift{0.08 * unit(random), 0.08 * unit(random)};
        for (const Point& p : median) line.push_back({p.x + a * shift.x + (1 - a) * 0.08 * unit(random), p.y + a * shift.y + (1 - a) * 0.08 * unit(random)});
        return line;
    }
    // Every hand: the stroke a little off its place, each point a little off its way.
    const double s = place.size;
    const Point shift{0.03 * s * unit(random), 0.03 * s * unit(random)};
    for (const Point& p : median) {
        const Point b = place.Box(p);
        line.push_back({b.x + shift.x + 0.012 * unit(random), b.y + shift.y + 0.012 * unit(random)});
    }
    const double length = Length(line);
    if (writing == Writing::Wobbly) {
        // Tilted, longer or shorter about its middle, and wavering across its way.
        const Point mid = Along(line, length / 2);
        const double tilt = 8.0 * std::numbers::pi / 180 * unit(random);
        const double stretch = 1 + 0.15 * unit(random);
        Polyline fine;
        const int n = std::max(8, static_cast<int>(length * kPad / 4));
        const double amplitude = 0.02 * share(random), waves = 1 + 2 * share(random), phase = 6.3 * share(random);
        for (int k = 0; k <= n; ++k) {
            const double at = length * k / n;
            const Point p = Along(line, at), q = Along(line, std::min(length, at + 0.01));
            const Point r = Along(line, std::max(0.0, at - 0.01));
            const double dx = q.x - r.x, dy = q.y - r.y, d = std::hypot(dx, dy);
            const double off = amplitude * std::sin(phase + 2 * std::numbers::pi * waves * at / std::max(length, 1e-9));
            const Point w{p.x + (d > 0 ? -dy / d * off : 0), p.y + (d > 0 ? dx / d * off : 0)};
            const double x = (w.x - mid.x) * stretch, y = (w.y - mid.y) * stretch;
            fine.push_back({mid.x + x * std::cos(tilt) - y * std::sin(tilt), mid.y + x * std::sin(tilt) + y * std::cos(tilt)});
        }
        return fine;
    }
    if (writing == Writing::Hooked && line.size() >= 2) {
        // A lead-in before the start, an overshoot past the end and a flick back.
        const Point a = line[0], b = line[1];
        const Point y = line[line.size() - 2], z = line.back();
        const double entry = std::atan2(b.y - a.y, b.x - a.x), exit = std::atan2(z.y - y.y, z.x - y.x);
        if (share(random) < 0.5) {
            const double from = entry + std::numbers::pi + 1.2 * unit(random), l = 0.02 + 0.03 * share(random);
            line.insert(line.begin(), Point{a.x + l * std::cos(from), a.y + l * std::sin(from)});
        }
        const double over = 0.04 * share(random);
        Point end{z.x + over * std::cos(exit), z.y + over * std::sin(exit)};
        line.push_back(end);
        if (share(random) < 0.6) {
            const double back = exit + (share(random) < 0.5 ? 1 : -1) * (1.75 + 1.0 * share(random)), l = 0.03 + 0.04 * share(random);
            line.push_back({end.x + l * std::cos(back), end.y + l * std::sin(back)});
        }
    }
    return line;
}

Point OnPixel(const Point& p) { return {std::round(p.x * kPad) / kPad, std::round(p.y * kPad) / kPad}; }

// What the pad receives: positions along the line on whole pixels, a mouse's or a quick hand's.
Polyline Report(const Polyline& line, Writing writing, std::mt19937& random) {
    const double length = Length(line);
    Polyline drawn{OnPixel(line.front())};
    if (writing == Writing::Sparse) {
        const int points = std::uniform_int_distribution<int>(3, 5)(random);
        for (int k = 1; k < points - 1; ++k) {
            const double at = length * (k + Uniform(-0.3, 0.3)(random)) / (points - 1);
            drawn.push_back(OnPixel(Along(line, at)));
        }
    } else {
        Uniform spacing(1.0, 12.0);
        for (double at = spacing(random) / kPad; at < length; at += spacing(random) / kPad) drawn.push_back(OnPixel(Along(line, at)));
    }
    drawn.push_back(OnPixel(line.back()));
    return drawn;
}

Polyline Write(const Polyline& median, const Place& place, Writing writing, std::mt19937& random) {
    return Report(Shape(median, place, writing, random), writing, random);
}

struct Tally {
    long tried = 0, passed = 0;
    void Count(bool ok) {
        ++tried;
        passed += ok;
    }
    double Percent() const { return tried ? 100.0 * passed / tried : 0.0; }
};

}  // namespace

int main(int argc, char** argv) {
    // An optional seed draws other places and other hands.
    const unsigned seed = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 20261214u;
    // Reading the table, as a lesson window does once per run of the program.
    std::vector<double> reads;
    const auto bytes = kiwaro::resources::Find("STROKES", 101);
    for (int run = 0; bytes && run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const MedianTable copy(*bytes);
        reads.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(reads.begin(), reads.end());
    const MedianTable& table = ProgramMedians();
    if (table.size() == 0) {
        std::fprintf(stderr, "bench_strokes: the program carries no medians table\n");
        return 1;
    }
    std::vector<const Medians*> all;
    long strokes = 0;
    for (const auto& [character, medians] : table.All()) {
        all.push_back(&medians);
        strokes += static_cast<long>(medians.size());
    }

    std::vector<double> costs;  // microseconds, every stroke judged
    auto submit = [&](StrokeQuiz& quiz, const Polyline& drawn) {
        const auto start = std::chrono::steady_clock::now();
        const StrokeQuiz::Outcome outcome = quiz.Submit(drawn);
        costs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        return outcome;
    };
    std::printf("seed %u; every character of the table: %zu, %ld strokes\n\n", seed, table.size(), strokes);
    std::printf("%-34s %18s %10s %18s %18s\n", "writing", "correct accepted", "of them", "out of order", "other character's");
    std::printf("%-34s %18s %10s %18s %18s\n", "", "at the first try", "1st stroke", "refused", "refused");
    for (const Way& way : kWays) {
        std::mt19937 random(seed + static_cast<unsigned>(way.writing) * 7919u);
        Tally accepted, firsts, wrongOrder, otherCharacter;
        for (const Medians* character : all) {
            const Medians& m = *character;
            const Place place = PickPlace(way.writing, random);
            StrokeQuiz quiz(m);
            for (std::size_t i = 0; i < m.size(); ++i) {
                if (m.size() >= 2) {
                    std::size_t j = std::uniform_int_distribution<std::size_t>(0, m.size() - 2)(random);
                    if (j >= i) ++j;
                    StrokeQuiz probe = quiz;
                    wrongOrder.Count(submit(probe, Write(m[j], place, way.writing, random)) == StrokeQuiz::Outcome::Missed);
                }
                const Medians* other = character;
                while (other == character) other = all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(random)];
                const Polyline& foreign = (*other)[std::uniform_int_distribution<std::size_t>(0, other->size() - 1)(random)];
                StrokeQuiz probe = quiz;
                otherCharacter.Count(submit(probe, Write(foreign, place, way.writing, random)) == StrokeQuiz::Outcome::Missed);

                bool first = true, written = false;
                for (int attempt = 0; attempt < 5 && !written; ++attempt) {
                    written = submit(quiz, Write(m[i], place, way.writing, random)) != StrokeQuiz::Outcome::Missed;
                    if (attempt == 0) first = written;
                }
                accepted.Count(first);
                if (i == 0) firsts.Count(first);
                if (i == 0) firsts.Count(first);
                if (!written) {
                    for (std::size_t rest = i + 1; rest < m.size(); ++rest) accepted.Count(false);
                    break;
                }
            }
        }
        std::printf("%-34s %8.2f %% %7ld %8.2f %% %8.2f %% %7ld %8.2f %% %7ld\n", way.name, accepted.Percent(), accepted.tried, firsts.Percent(),
                    wrongOrder.Percent(),
                    wrongOrder.tried, otherCharacter.Percent(), otherCharacter.tried);
    }
    std::printf("\nreading the table (%zu bytes): %.2f ms\n", bytes->size(), reads[reads.size() / 2]);
    std::sort(costs.begin(), costs.end());
    auto at = [&](double share) { return costs[std::min(costs.size() - 1, static_cast<std::size_t>(share * costs.size()))]; };
    std::printf("cost per stroke over %zu strokes judged: median %.1f us, 99.9th percentile %.1f us, slowest %.1f us\n", costs.size(), at(0.5),
                at(0.999), costs.back());
    // The most a stroke can ask: the first of the character with the most strokes, compared with
    // every other. Timed again and again, the fastest run leaves out what other programs on a busy
    // machine took meanwhile, which the slowest figure above holds.
    const Medians* most = *std::max_element(all.begin(), all.end(), [](const Medians* a, const Medians* b) { return a->size() < b->size(); });
    std::mt19937 random(seed);
    const Polyline first = Write(most->front(), Place{}, Writing::Neat, random);
    std::vector<double> runs;
    for (int run = 0; run < 200; ++run) {
        StrokeQuiz quiz(*most);
        const auto start = std::chrono::steady_clock::now();
        quiz.Submit(first);
        runs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    std::printf("the most a stroke asks (the first of a character of %zu strokes): fastest of 200 runs %.1f us, median %.1f us\n", most->size(),
                runs.front(), runs[runs.size() / 2]);
    return 0;
}
