// The scheduler against the published implementation (ts-fsrs, run by node), and where it must
// differ from it.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "lesson/review/scheduler.h"

namespace kiwaro::review {
namespace {

// All durations are milliseconds, the unit of LocalMs, and kDay reuses the scheduler's own kDayMs,
// so the histories count days exactly as Schedule does.
constexpr LocalMs kMinute = 60'000;
constexpr LocalMs kHour = 60 * kMinute;
constexpr LocalMs kDay = kDayMs;
// 1 September 2026, 08:00 on the family's clock.
constexpr LocalMs kStart = 1'788'249'600'000 + 8 * kHour;

// One-letter names keep the histories below readable as (offset, rating) pairs.
constexpr Rating A = Rating::Again, H = Rating::Hard, G = Rating::Good, E = Rating::Easy;

// A rating given at an offset from kStart. Within a history the offsets rise, because the
// reference script rejects a review dated before the previous one.
struct Review {
    LocalMs after;  // since kStart
    Rating rating;
};

struct History {
    const char* name;
    std::vector<Review> reviews;
};

// Each history starts from a new card. The midnight case works because kStart is 08:00: 08:00 plus
// 15 h 59 min is 23:59, and plus 16 h 1 min is 00:01 of the next day.
const std::vector<History> kHistories{
    {"first again", {{0, A}}},
    {"first hard", {{0, H}}},
    {"first good", {{0, G}}},
    {"first easy", {{0, E}}},
    {"lesson, then recalled the same morning", {{0, G}, {15 * kMinute, G}}},
    {"lesson, then quick and clean the next day", {{0, G}, {kDay, E}}},
    {"through the learning steps", {{0, A}, {2 * kMinute, A}, {5 * kMinute, H}, {20 * kMinute, G}, {40 * kMinute, G}}},
    {"a lapse and relearning",
     {{0, G}, {12 * kMinute, G}, {3 * kDay, G}, {10 * kDay, A}, {10 * kDay + 10 * kMinute, H},
      {10 * kDay + 30 * kMinute, G}, {14 * kDay, G}}},
    {"reviewed again on the same day", {{0, G}, {10 * kMinute, G}, {kHour, G}, {2 * kHour, E}, {3 * kHour, A}}},
    {"long gaps", {{0, G}, {kDay, G}, {400 * kDay, A}, {401 * kDay, G}, {800 * kDay, E}}},
    {"two minutes across midnight are a day", {{15 * kHour + 59 * kMinute, G}, {16 * kHour + kMinute, G}, {40 * kHour + kMinute, G}}},
    {"always hard", {{0, H}, {kDay, H}, {2 * kDay, H}, {5 * kDay, H}, {9 * kDay, H}, {20 * kDay, H}}},
    {"forgotten again and again", {{0, G}, {kDay, G}, {5 * kDay, A}, {5 * kDay + 10 * kMinute, A}, {6 * kDay, A}, {9 * kDay, A}}},
    {"easy for decades",
     {{0, E}, {2000 * kDay, E}, {6000 * kDay, E}, {12000 * kDay, E}, {20000 * kDay, E}, {30000 * kDay, E},
      {40000 * kDay, E}}},
    {"late and early reviews",
     {{0, G}, {10 * kMinute, G}, {kDay, G}, {60 * kDay, G}, {61 * kDay, H}, {62 * kDay, E}, {200 * kDay, H}}},
};

// Gives each history as an array of {at, rating} objects with absolute times (kStart + after),
// which the reference script reads from standard input. JSON numbers are doubles, and millisecond
// times below 2^53 stay exact. Even 40000 days after kStart is only about 5.2e12. The rating goes
// as its integer value, so the enum's numbering must match the reference's.
QJsonArray ToJson(const std::vector<History>& histories) {
    QJsonArray all;
    for (const History& h : histories) {
        QJsonArray reviews;
        for (const Review& r : h.reviews) {
            reviews.append(QJsonObject{{"at", double(kStart + r.after)}, {"rating", int(r.rating)}});
        }
        all.append(reviews);
    }
    return all;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros compile only in void functions. A
// failed run leaves an empty or short array, which the caller's size checks then catch.
QJsonArray Reference(const std::vector<History>& histories) {
    QProcess node;
    node.setWorkingDirectory(KIWARO_SOURCE_ROOT);
    node.start(KIWARO_NODE, {QStringLiteral(KIWARO_SOURCE_ROOT "/tests/review/fsrs_reference.mjs")});
    EXPECT_TRUE(node.waitForStarted()) << "node did not start";
    node.write(QJsonDocument(ToJson(histories)).toJson(QJsonDocument::Compact));
    // Closing stdin lets the script see the end of its input before the wait begins.
    node.closeWriteChannel();
    EXPECT_TRUE(node.waitForFinished(60'000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    // Output that is not valid JSON parses to a null document, whose array is empty.
    return QJsonDocument::fromJson(node.readAllStandardOutput()).array();
}

// Replays every history through Schedule and compares every card field with the reference after
// every single review, not just at the end.
TEST(Scheduler, AgreesWithTheReferenceOnEveryReviewOfEveryHistory) {
    const QJsonArray reference = Reference(kHistories);
    ASSERT_EQ(reference.size(), qsizetype(kHistories.size()));
    for (std::size_t h = 0; h < kHistories.size(); ++h) {
        const History& history = kHistories[h];
        const QJsonArray expected = reference[h].toArray();
        ASSERT_EQ(expected.size(), qsizetype(history.reviews.size())) << history.name;
        Card card;
        for (std::size_t i = 0; i < history.reviews.size(); ++i) {
            // The card is replaced by each result, so review i is scheduled from the state left by
            // review i-1, as the reference does.
            card = Schedule(card, kStart + history.reviews[i].after, history.reviews[i].rating);
            const QJsonObject want = expected[i].toObject();
            SCOPED_TRACE(std::string(history.name) + ", review " + std::to_string(i + 1));
            EXPECT_EQ(int(card.stage), want["stage"].toInt());
            // Stability can grow very large over decades of Easy reviews, so its tolerance is
            // relative once stability exceeds 1. Difficulty uses a fixed tolerance.
            EXPECT_NEAR(card.stability, want["stability"].toDouble(), 1e-8 * std::max(1.0, card.stability));
            EXPECT_NEAR(card.difficulty, want["difficulty"].toDouble(), 1e-8);
            EXPECT_EQ(card.step, want["step"].toInt());
            // Due times must match to the millisecond; the double from JSON converts back exactly
            // at these magnitudes.
            EXPECT_EQ(card.due, LocalMs(want["due"].toDouble()));
            EXPECT_EQ(card.scheduledDays, want["scheduledDays"].toInt());
            EXPECT_EQ(card.reps, want["reps"].toInt());
            EXPECT_EQ(card.lapses, want["lapses"].toInt());
        }
    }
}

// The reference refuses a review dated before the last one; a family's clock may be set back.
TEST(Scheduler, AClockSetBackCountsAsTheSameDay) {
    // Two Good ratings ten minutes apart move a new card into Review. A further review dated three
    // days before the last one must then act exactly like one at the same instant as the last one:
    // a negative gap counts as zero days.
    const Card learnt = Schedule(Schedule(Card{}, kStart, G), kStart + 10 * kMinute, G);
    ASSERT_EQ(learnt.stage, Stage::Review);
    const Card early = Schedule(learnt, kStart - 3 * kDay, G);
    const Card sameDay = Schedule(learnt, kStart + 10 * kMinute, G);
    EXPECT_EQ(early.stability, sameDay.stability);
    EXPECT_EQ(early.scheduledDays, sameDay.scheduledDays);
}

// Days turn at multiples of kDay even for negative times. From -1 ms to 0 one midnight is crossed,
// while -kDay and -1 lie in the same day. Truncating division would put -1 and 0 in the same day,
// so flooring is needed. Swapped arguments give a negative count.
TEST(Scheduler, DaysTurnAtMidnightBeforeNineteenSeventyToo) {
    EXPECT_EQ(DaysBetween(-1, 0), 1);
    EXPECT_EQ(DaysBetween(-kDay, -1), 0);
    EXPECT_EQ(DaysBetween(kDay - 1, kDay), 1);
    EXPECT_EQ(DaysBetween(kDay, kDay - 1), -1);
}

}  // namespace
}  // namespace kiwaro::review
