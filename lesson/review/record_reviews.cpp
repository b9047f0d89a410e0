#include "lesson/review/record_reviews.h"

#include <QDateTime>
#include <algorithm>

namespace kiwaro::review {

LocalMs LocalTime(std::int64_t utcMs) {
    return utcMs + std::int64_t{QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()} * 1000;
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
