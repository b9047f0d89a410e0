/*
 * Computes a card's next review from a rating. Difficulty and stability come from the weight table
 * w, and retrievability comes from the elapsed days and the stability. Schedule derives the
 * elapsed whole days and the recall, gets the next memory from NextMemory, and then either spaces
 * the Hard, Good and Easy intervals of a Review card or sends the card through LearningStep's
 * minute-long steps.
 */
#include "lesson/review/scheduler.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kiwaro::review {
namespace {

// The default weights of FSRS-6.
constexpr std::array<double, 21> w{0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194,
                                   0.001,  1.8722, 0.1666, 0.796,  1.4835, 0.0614, 0.2629,
                                   1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};
// The recall target that IntervalModifier turns intervals towards.
constexpr double kRetention = 0.9;
constexpr int kMaximumInterval = 36500;
constexpr double kMinStability = 0.001;
constexpr double kMaxStability = 36500;
// Learning runs through steps of 1 and 10 minutes; relearning after a lapse has one 10-minute
// step.
constexpr std::array<int, 2> kLearningMinutes{1, 10};
constexpr std::array<int, 1> kRelearningMinutes{10};
constexpr LocalMs kMinuteMs = 60'000;

// The published implementation keeps intermediate values to 8 decimals and rounds halves up;
// doing the same keeps our dates on the same day as its.
double RoundHalfUp(double x) { return std::floor(x + 0.5); }
double Round8(double x) { return RoundHalfUp(x * 1e8) / 1e8; }
double Clamp(double x, double low, double high) { return std::min(std::max(x, low), high); }

double Decay() { return -w[20]; }
// Chosen so that (1 + Factor) raised to Decay is 0.9, which makes the retrievability 0.9 when the
// elapsed days equal the stability.
double Factor() { return Round8(std::exp(std::log(0.9) / Decay()) - 1); }
// With kRetention at 0.9 the numerator equals the unrounded Factor, so the modifier comes out at
// about 1 and an interval is about the stability in days.
double IntervalModifier() { return Round8((std::pow(kRetention, 1 / Decay()) - 1) / Factor()); }

int Grade(Rating r) { return static_cast<int>(r); }

double InitialStability(Rating r) { return std::max(w[Grade(r) - 1], 0.1); }
// The initial difficulty falls exponentially as the grade rises; NextMemory clamps it to 1..10 for
// a new card.
double InitialDifficulty(Rating r) { return Round8(w[4] - std::exp((Grade(r) - 1) * w[5]) + 1); }

// Grades above 3 lower the difficulty and grades below raise it, scaled by (10 - d) / 9 so the
// change shrinks near 10. A w[7] share is then pulled back towards Easy's initial difficulty, and
// the result is clamped to 1..10.
double NextDifficulty(double d, Rating r) {
    const double delta = -w[6] * (Grade(r) - 3);
    const double damped = d + Round8(delta * (10 - d) / 9);
    const double reverted = Round8(w[7] * InitialDifficulty(Rating::Easy) + (1 - w[7]) * damped);
    return Clamp(reverted, 1, 10);
}

// Stability grows more when the recall was lower, the difficulty lower and the stability smaller;
// Hard and Easy scale the growth by w[15] and w[16].
double RecallStability(double d, double s, double r, Rating rating) {
    const double hard = rating == Rating::Hard ? w[15] : 1;
    const double easy = rating == Rating::Easy ? w[16] : 1;
    const double grown =
        s * (1 + std::exp(w[8]) * (11 - d) * std::pow(s, -w[9]) * (std::exp((1 - r) * w[10]) - 1) * hard * easy);
    return Round8(Clamp(grown, kMinStability, kMaxStability));
}

double ForgetStability(double d, double s, double r) {
    const double after =
        w[11] * std::pow(d, -w[12]) * (std::pow(s + 1, w[13]) - 1) * std::exp((1 - r) * w[14]);
    return Round8(Clamp(after, kMinStability, kMaxStability));
}

double SameDayStability(double s, Rating r) {
    const double growth = std::pow(s, -w[19]) * std::exp(w[17] * (Grade(r) - 3 + w[18]));
    const double kept = r >= Rating::Hard ? std::max(growth, 1.0) : growth;
    return Round8(Clamp(s * kept, kMinStability, kMaxStability));
}

struct Memory {
    double difficulty;
    double stability;
};

// A card whose difficulty and stability are both zero takes its initial values. A review on the
// same day uses the same-day rule, Again takes the smaller of a decay floor and the forget
// stability, and any other rating grows the stability.
Memory NextMemory(const Card& card, int elapsed, Rating rating, double recall) {
    if (card.difficulty == 0 && card.stability == 0) {
        return {Clamp(InitialDifficulty(rating), 1, 10), InitialStability(rating)};
    }
    const double d = card.difficulty;
    const double s = card.stability;
    double next;
    if (elapsed == 0) {
        next = SameDayStability(s, rating);
    } else if (rating == Rating::Again) {
        const double floor = Round8(s / std::exp(w[17] * w[18]));
        next = Clamp(floor, kMinStability, ForgetStability(d, s, recall));
    } else {
        next = RecallStability(d, s, recall, rating);
    }
    return {NextDifficulty(d, rating), next};
}

// Rounded half up and kept to 1..36500 days, so even a tiny stability waits one day.
int NextInterval(double stability) {
    const double days = RoundHalfUp(stability * IntervalModifier());
    return static_cast<int>(std::min(std::max(1.0, days), static_cast<double>(kMaximumInterval)));
}

// The minutes to the next learning step and the step reached; 0 minutes when the card leaves the
// steps for days-long intervals.
struct Step {
    int minutes = 0;
    int next = 0;
};

// A step number at or past the step count returns zero minutes, which graduates the card. Hard
// repeats the current step, for round((1 + 10) / 2) = 6 minutes when learning, or round(10 * 1.5)
// = 15 when relearning. Good advances a step, and Easy graduates at once.
Step LearningStep(Stage stage, int step, Rating rating) {
    const bool relearning = stage == Stage::Review || stage == Stage::Relearning;
    const int* steps = relearning ? kRelearningMinutes.data() : kLearningMinutes.data();
    const int count = relearning ? int(kRelearningMinutes.size()) : int(kLearningMinutes.size());
    if (step >= count) return {};
    // A Review card only enters relearning on Again; every other rating returns zero minutes.
    if (stage == Stage::Review) return rating == Rating::Again ? Step{steps[std::max(0, step)], 0} : Step{};
    switch (rating) {
        case Rating::Again: return {steps[0], 0};
        case Rating::Hard:
            return {count == 1 ? int(RoundHalfUp(steps[0] * 1.5)) : int(RoundHalfUp((steps[0] + steps[1]) / 2.0)),
                    step};
        case Rating::Good: return step + 1 < count ? Step{steps[step + 1], step + 1} : Step{};
        case Rating::Easy: return {};
    }
    return {};
}

LocalMs AddDays(LocalMs t, int days) { return t + days * kDayMs; }

}  // namespace

// Counts local calendar days crossed, flooring negative times downwards: 23:59 to 00:01 of the
// next day is 1.
int DaysBetween(LocalMs from, LocalMs to) {
    const auto day = [](LocalMs t) { return t >= 0 ? t / kDayMs : (t - kDayMs + 1) / kDayMs; };
    return static_cast<int>(day(to) - day(from));
}

double Retrievability(double elapsedDays, double stability) {
    return Round8(std::pow(1 + Factor() * elapsedDays / stability, Decay()));
}

Card Schedule(const Card& card, LocalMs now, Rating rating) {
    // A New card has no last review, so its elapsed days and recall are both taken as 0.
    const int elapsed = card.stage == Stage::New ? 0 : std::max(0, DaysBetween(card.lastReview, now));
    const double recall = card.stage == Stage::New ? 0 : Retrievability(elapsed, card.stability);
    const Memory memory = NextMemory(card, elapsed, rating, recall);
    Card next = card;
    next.lastReview = now;
    next.reps = card.reps + 1;
    next.difficulty = memory.difficulty;
    next.stability = memory.stability;

    if (card.stage == Stage::Review && rating != Rating::Again) {
        // Hard, Good and Easy stay at least a day apart, in that order.
        const auto interval = [&](Rating r) { return NextInterval(NextMemory(card, elapsed, r, recall).stability); };
        // For example, Good 5 and Hard 7 give hard 5 and good 6, and Easy becomes at least 7.
        const int good = interval(Rating::Good);
        const int hard = std::min(interval(Rating::Hard), good);
        const int goodApart = std::max(good, hard + 1);
        const int easy = std::max(interval(Rating::Easy), goodApart + 1);
        next.step = 0;
        next.scheduledDays = rating == Rating::Hard ? hard : rating == Rating::Good ? goodApart : easy;
        next.due = AddDays(now, next.scheduledDays);
        return next;
    }
    // Only Again from Review reaches this line, so each lapse is counted once.
    if (card.stage == Stage::Review) next.lapses = card.lapses + 1;

    const Step step = LearningStep(card.stage, card.step, rating);
    if (step.minutes > 0) {
        // While minutes remain, New becomes Learning, Review becomes Relearning, and a card
        // already in the steps keeps its stage.
        next.stage = card.stage == Stage::New       ? Stage::Learning
                     : card.stage == Stage::Review ? Stage::Relearning
                                                   : card.stage;
        next.step = step.next;
        next.scheduledDays = 0;
        next.due = now + step.minutes * kMinuteMs;
    } else {
        // Graduating sets a day interval from the stability just computed.
        next.stage = Stage::Review;
        next.step = 0;
        next.scheduledDays = NextInterval(next.stability);
        next.due = AddDays(now, next.scheduledDays);
    }
    return next;
}

}  // namespace kiwaro::review
