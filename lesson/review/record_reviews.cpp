#include "lesson/review/record_reviews.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

namespace kiwaro::review {

LocalMs LocalTime(std::int64_t utcMs) {
    // Asking the time zone costs microseconds, and a year's attempts are thousands; offsets only
    // change on a quarter hour, and the record's attempts come in time order.
    constexpr std::int64_t kQuarter = 900'000;
    thread_local std::int64_t quarter = std::numeric_limits<std::int64_t>::min();
    thread_local std::int64_t offset = 0;
    const std::int64_t q = utcMs >= 0 ? utcMs / kQuarter : (utcMs - kQuarter + 1) / kQuarter;
    if (q != quarter) {
        quarter = q;
        offset = std::int64_t{QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()} * 1000;
    }
    return utcMs + offset;
}

LocalMs LocalNow() { return LocalTime(QDateTime::currentMSecsSinceEpoch()); }

std::unordered_map<char32_t, std::vector<Try>> TriesByCharacter(const std::vector<record::Attempt>& attempts) {
    std::unordered_map<char32_t, std::vector<Try>> tries;
    for (const record::Attempt& a : attempts) {
        Try t;
        t.started = LocalTime(a.started);
        t.ended = LocalTime(a.ended);
        t.fromMemory = a.place == record::Place::Dictation;
        t.finished = a.ending == record::Ending::Finished;
        t.strokes = a.strokes;
        for (int m : a.misses) t.misses += m;
        t.hints = a.hints;
        tries[a.character.toUcs4().value(0)].push_back(t);
    }
    return tries;
}

NextReviews ScheduleOf(const std::vector<record::Attempt>& attempts, LocalMs now) {
    NextReviews out;
    const LocalMs tomorrow = (now / kDayMs + 1) * kDayMs;
    for (const auto& [character, tries] : TriesByCharacter(attempts)) {
        if (std::none_of(tries.begin(), tries.end(), [](const Try& t) { return t.fromMemory; })) continue;
        const LocalMs due = CardOf(tries).due;
        out.due.emplace(QString::fromUcs4(&character, 1), due);
        if (due < tomorrow) ++out.dueToday;
    }
    return out;
}

}  // namespace kiwaro::review
