// Which characters a dictation round takes, and how attempts become ratings and cards.
#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>
#include <ctime>
#include <random>
#include <thread>

#include "lesson/review/record_reviews.h"
#include "lesson/review/round.h"

namespace kiwaro::review {
namespace {

constexpr LocalMs kSecond = 1000;
constexpr LocalMs kOneMinute = 60 * kSecond;
constexpr LocalMs kNow = 1'788'249'600'000 + 20 * 3600 * kSecond;  // an evening in September 2026

Try Lesson(LocalMs ended, int misses = 0, bool finished = true) {
    return {ended - 10 * kSecond, ended, false, finished, 3, misses, 0};
}
Try Memory(LocalMs ended, int misses = 0, bool finished = true) {
    return {ended - 10 * kSecond, ended, true, finished, 3, misses, 0};
}

// Grade 1's list with 米 twice, then one character of grade 2.
const std::vector<Entry> kLists{
    {U'一', 1, "101"}, {U'二', 1, "102"}, {U'米', 1, "121"}, {U'三', 1, "103"}, {U'米', 1, "336"}, {U'大', 2, "201"},
};

std::u32string Taken(const std::vector<Pick>& round) {
    std::u32string out;
    for (const Pick& p : round) out += p.entry.character;
    return out;
}

TEST(Round, TakesDueCharactersEarliestFirstThenLessonCharactersInListOrder) {
    const std::unordered_map<char32_t, std::vector<Try>> attempts{
        // Finished in a lesson with misses, never from memory: taken, in list order.
        {U'大', {Lesson(kNow - kDayMs, 2)}},
        {U'一', {Lesson(kNow - 3 * kDayMs)}},
        // Failed from memory long ago and again yesterday: due in minutes, so due now.
        {U'三', {Lesson(kNow - 5 * kDayMs), Memory(kNow - kDayMs, 0, false)}},
        // Failed from memory two days ago: due earlier than 三.
        {U'米', {Memory(kNow - 2 * kDayMs, 0, false)}},
        // Only cleared in a lesson: never written, not taken.
        {U'二', {Lesson(kNow - kDayMs, 0, false)}},
    };
    const std::vector<Pick> round = ChooseRound(kLists, attempts, kNow);
    EXPECT_EQ(Taken(round), U"米三一大");
    ASSERT_EQ(round.size(), 4u);
    EXPECT_TRUE(round[0].due);
    EXPECT_TRUE(round[1].due);
    EXPECT_LT(round[0].dueAt, round[1].dueAt);
    EXPECT_FALSE(round[2].due);
    EXPECT_EQ(round[0].entry.listId, "121") << "a character listed twice is taken by its first entry";
}

TEST(Round, LeavesOutWhatIsNotDueAndWhatTheListsNoLongerHold) {
    const std::unordered_map<char32_t, std::vector<Try>> attempts{
        {U'一', {Lesson(kNow - kDayMs), Memory(kNow - 2 * kOneMinute)}},  // just written well: due in days
        {U'木', {Lesson(kNow - kDayMs)}},                                // the parent removed it from the lists
    };
    EXPECT_TRUE(ChooseRound(kLists, attempts, kNow).empty());
    EXPECT_TRUE(ChooseRound(kLists, {}, kNow).empty());
}

TEST(Round, TakesAtMostTenDueOnesFirst) {
    std::vector<Entry> lists;
    std::unordered_map<char32_t, std::vector<Try>> attempts;
    for (int i = 0; i < 14; ++i) {
        const char32_t c = U'\x4e00' + i;
        lists.push_back({c, 1, std::to_string(101 + i)});
        // The last four failed from memory; the rest were only written in lessons.
        attempts[c] = {i >= 10 ? Memory(kNow - kDayMs) : Lesson(kNow - kDayMs)};
        if (i >= 10) attempts[c].back().finished = false;
    }
    const std::vector<Pick> round = ChooseRound(lists, attempts, kNow);
    ASSERT_EQ(round.size(), kRoundSize);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(round[i].due) << i;
    EXPECT_EQ(round[4].entry.character, U'\x4e00');
    EXPECT_EQ(round[9].entry.character, U'\x4e05');
}

TEST(Rating, FromMemory) {
    struct Case {
        const char* name;
        Try attempt;
        Rating rating;
    };
    // 3 strokes: quick is at most 4.5 s from the first pen-down.
    const Case cases[] = {
        {"not finished", {0, 2 * kSecond, true, false, 3, 0, 0}, Rating::Again},
        {"finished with a miss", {0, 2 * kSecond, true, true, 3, 1, 0}, Rating::Hard},
        {"finished after a hint", {0, 2 * kSecond, true, true, 3, 0, 1}, Rating::Hard},
        {"clean, slow", {0, 4501, true, true, 3, 0, 0}, Rating::Good},
        {"clean, quick", {0, 4500, true, true, 3, 0, 0}, Rating::Easy},
    };
    for (const Case& c : cases) EXPECT_EQ(RateFromMemory(c.attempt), c.rating) << c.name;
}

TEST(CardOf, OnlyTheFirstCleanLessonBeforeMemoryIsALearningStep) {
    const LocalMs t = kNow - 10 * kDayMs;
    const Card stepped = Schedule(Card{}, t, Rating::Good);
    const Card expected = Schedule(stepped, t + kDayMs, Rating::Good);
    // Lessons with misses before it, and clean ones after it or after the dictation, change nothing.
    const std::vector<Try> history{Lesson(t - kDayMs, 2), Lesson(t), Lesson(t + kOneMinute), Memory(t + kDayMs),
                                   Lesson(t + 2 * kDayMs)};
    const Card card = CardOf(history);
    EXPECT_EQ(card.reps, 2);
    EXPECT_EQ(card.due, expected.due);
    EXPECT_EQ(card.stability, expected.stability);

    // Without a clean lesson the first dictation starts a new card.
    const Card fresh = CardOf(std::vector<Try>{Lesson(t, 1), Memory(t + kDayMs)});
    EXPECT_EQ(fresh.reps, 1);
    EXPECT_EQ(fresh.stage, Stage::Learning);
}

}  // namespace
}  // namespace kiwaro::review

namespace kiwaro::review {
namespace {

// The family's wall clock in a zone with summer time, asked in no time order (as a record's
// attempts come): the same offsets as the C library's local time, on both sides of each change.
TEST(LocalTime, FollowsTheZonesChangesInAnyOrder) {
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    std::vector<std::int64_t> instants;
    for (const std::int64_t change : {1'711'846'800'000LL, 1'729'990'800'000LL}) {  // 2024-03-31, 2024-10-27 01:00 UTC
        for (const std::int64_t d : {-3'600'001LL, -1LL, 0LL, 1LL, 3'599'999LL}) instants.push_back(change + d);
    }
    for (std::int64_t t = 1'700'000'000'000LL; t < 1'760'000'000'000LL; t += 7 * 3'600'000LL + 12'345) instants.push_back(t);
    std::mt19937 shuffle(7);
    std::shuffle(instants.begin(), instants.end(), shuffle);
    // A thread of its own: the offsets already asked for are kept per thread.
    std::thread([&] {
        for (const std::int64_t t : instants) {
            const std::int64_t expected = t + std::int64_t{QDateTime::fromMSecsSinceEpoch(t).offsetFromUtc()} * 1000;
            ASSERT_EQ(LocalTime(t), expected) << t;
        }
    }).join();
    if (zone.isNull()) qunsetenv("TZ"); else qputenv("TZ", zone);
    tzset();
}

}  // namespace
}  // namespace kiwaro::review
