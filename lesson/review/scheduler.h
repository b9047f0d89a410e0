#pragma once
// When a character should next be written from memory: the free spaced-repetition scheduler,
// FSRS-6, with its default parameters, a desired retention of 0.9, learning steps of 1 and 10
// minutes, one relearning step of 10 minutes and no fuzz, so that the same history always gives
// the same dates.
#include <cstdint>

namespace kiwaro::review {

enum class Rating { Again = 1, Hard = 2, Good = 3, Easy = 4 };
enum class Stage { New = 0, Learning = 1, Review = 2, Relearning = 3 };

// Times are milliseconds since 1970 as the family's wall clock reads them (the UTC time plus the
// local offset), so that days turn at local midnight.
using LocalMs = std::int64_t;
inline constexpr LocalMs kDayMs = 86'400'000;

// What the scheduler knows of one character.
struct Card {
    Stage stage = Stage::New;
    double stability = 0;   // days until recall falls to 90 %
    double difficulty = 0;  // 1 (easy) to 10
    int step = 0;           // learning step reached
    LocalMs due = 0;
    LocalMs lastReview = 0;  // meaningful once reps > 0
    int scheduledDays = 0;
    int reps = 0;
    int lapses = 0;
};

// The card after a review at `now` with `rating`. A clock set back before the last review counts
// as the same day.
Card Schedule(const Card& card, LocalMs now, Rating rating);

// The chance of recall `elapsedDays` after a review that left `stability`.
double Retrievability(double elapsedDays, double stability);

// Whole local days from `from` to `to` (calendar days, not 24-hour spans).
int DaysBetween(LocalMs from, LocalMs to);

}  // namespace kiwaro::review
