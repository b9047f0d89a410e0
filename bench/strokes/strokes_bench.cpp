// Prints how the stroke check judges strokes synthesised from the medians the program carries,
// over every character of grade 1 and 300 sampled from the others: the share of correct strokes
// accepted, of strokes written out of order refused, of other characters' strokes refused, and
// the check's cost per stroke (median over runs).
//
// A synthesised stroke: the median on the 200-pixel pad, each of its points moved by up to 8 % of
// the grid across and down (part a shift of the whole stroke, part a wobble of its own), then
// walked like a mouse at a varying speed: 1 to 12 pixels between reported positions, each on a
// whole pixel.
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "content/movies/moviedata.h"
#include "lesson/strokes/median_table.h"
#include "lesson/strokes/stroke_check.h"
#include "platform/resources/resources.h"

using namespace kiwaro::strokes;

namespace {

constexpr double kPad = 200.0;
constexpr double kJitter = 0.08;

Polyline Synthesise(const Polyline& median, std::mt19937& random) {
    std::uniform_real_distribution<double> offset(-kJitter, kJitter);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    std::uniform_real_distribution<double> spacing(1.0, 12.0);
    const double a = share(random);
    const Point shift{offset(random), offset(random)};
    Polyline bent;
    for (const Point& p : median) {
        bent.push_back({p.x + a * shift.x + (1 - a) * offset(random), p.y + a * shift.y + (1 - a) * offset(random)});
    }
    // Walked on the pad, reported on whole pixels.
    auto onPixel = [](double x, double y) { return Point{std::round(x * kPad) / kPad, std::round(y * kPad) / kPad}; };
    Polyline drawn{onPixel(bent.front().x, bent.front().y)};
    double at = spacing(random);  // along the stroke, in pixels
    double passed = 0;            // up to the start of segment i
    for (std::size_t i = 1; i < bent.size(); ++i) {
        const Point a0 = bent[i - 1], b = bent[i];
        const double length = std::hypot(b.x - a0.x, b.y - a0.y) * kPad;
        for (; at < passed + length; at += spacing(random)) {
            const double t = (at - passed) / length;
            drawn.push_back(onPixel(a0.x + (b.x - a0.x) * t, a0.y + (b.y - a0.y) * t));
        }
        passed += length;
    }
    drawn.push_back(onPixel(bent.back().x, bent.back().y));
    return drawn;
}

struct Tally {
    long tried = 0, passed = 0;
    double Percent() const { return tried ? 100.0 * passed / tried : 0.0; }
};

}  // namespace

int main(int argc, char** argv) {
    // An optional seed draws other samples and other jitter.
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
    std::vector<char32_t> all;
    for (const auto& [character, medians] : table.All()) all.push_back(character);

    std::set<char32_t> chosen;
    for (const auto& entry : kiwaro::movies::ReadDefaultList(KIWARO_GRADE1_LIST)) chosen.insert(entry.character.toUcs4().value(0));
    const std::size_t grade1 = chosen.size();
    std::mt19937 random(seed);
    std::vector<char32_t> others;
    for (const char32_t c : all) {
        if (!chosen.contains(c)) others.push_back(c);
    }
    std::shuffle(others.begin(), others.end(), random);
    for (std::size_t i = 0; i < 300 && i < others.size(); ++i) chosen.insert(others[i]);

    Tally accepted, wrongOrder, otherCharacter;
    std::vector<double> costs;  // microseconds per stroke, one figure per run
    std::vector<double> slowest;  // the slowest single stroke of each run
    for (int run = 0; run < 5; ++run) {
        std::mt19937 draw(seed + 1000 + run);
        long judged = 0;
        std::chrono::nanoseconds spent{0}, worst{0};
        auto judge = [&](const Polyline& stroke, const Medians& character, std::size_t next) {
            const auto start = std::chrono::steady_clock::now();
            const bool ok = Matches(stroke, character, next);
            const auto took = std::chrono::steady_clock::now() - start;
            spent += took;
            worst = std::max(worst, std::chrono::duration_cast<std::chrono::nanoseconds>(took));
            ++judged;
            return ok;
        };
        for (const char32_t c : chosen) {
            const Medians& m = *table.Find(c);
            for (std::size_t i = 0; i < m.size(); ++i) {
                const bool counted = run == 0;
                if (judge(Synthesise(m[i], draw), m, i) && counted) ++accepted.passed;
                if (counted) ++accepted.tried;
                if (m.size() >= 2) {
                    std::size_t j = std::uniform_int_distribution<std::size_t>(0, m.size() - 2)(draw);
                    if (j >= i) ++j;
                    if (!judge(Synthesise(m[j], draw), m, i) && counted) ++wrongOrder.passed;
                    if (counted) ++wrongOrder.tried;
                }
                char32_t other = c;
                while (other == c) other = all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(draw)];
                const Medians& o = *table.Find(other);
                const Polyline& foreign = o[std::uniform_int_distribution<std::size_t>(0, o.size() - 1)(draw)];
                if (!judge(Synthesise(foreign, draw), m, i) && counted) ++otherCharacter.passed;
                if (counted) ++otherCharacter.tried;
            }
        }
        costs.push_back(std::chrono::duration<double, std::micro>(spent).count() / static_cast<double>(judged));
        slowest.push_back(std::chrono::duration<double, std::micro>(worst).count());
    }
    std::sort(costs.begin(), costs.end());
    std::sort(slowest.begin(), slowest.end());
    std::printf("seed %u; characters: %zu (grade 1: %zu, sampled from the others: %zu); table: %zu characters\n", seed, chosen.size(), grade1,
                chosen.size() - grade1, table.size());
    std::printf("correct strokes accepted:            %6.2f %% of %ld\n", accepted.Percent(), accepted.tried);
    std::printf("wrong-order strokes refused:         %6.2f %% of %ld\n", wrongOrder.Percent(), wrongOrder.tried);
    std::printf("other characters' strokes refused:   %6.2f %% of %ld\n", otherCharacter.Percent(), otherCharacter.tried);
    std::printf("reading the table (%zu bytes): %.2f ms\n", bytes->size(), reads[reads.size() / 2]);
    std::printf("cost per stroke: %.1f us; slowest single stroke %.1f us (medians of %zu runs)\n", costs[costs.size() / 2],
                slowest[slowest.size() / 2], costs.size());
    return 0;
}
