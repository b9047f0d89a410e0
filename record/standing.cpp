// What a character's attempts say about it, and the family's days.
#include <QDateTime>

#include <set>

#include "record/record.h"

namespace kiwaro::record {

// The date is taken in the machine's time zone, so an attempt ending just after local midnight
// counts toward the next day.
Day LocalDay(std::int64_t msSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::LocalTime).date().toJulianDay();
}

Day Today() { return QDate::currentDate().toJulianDay(); }

Written WrittenOf(const Attempt& attempt) {
    int misses = 0;
    for (int m : attempt.misses) misses += m;
    return {LocalDay(attempt.ended), attempt.ending, misses, attempt.hints};
}

QString StateName(State state) {
    switch (state) {
        case State::CanWrite: return QStringLiteral("会写");
        case State::Learning: return QStringLiteral("学习中");
        case State::NeverWritten: break;
    }
    return QStringLiteral("没写过");
}

// Example: clean attempts on days 10, 10 and 12 give the set {10, 12}, which is two days and so
// 会写; a second clean attempt on the same day adds nothing.
Standing Derive(std::span<const Written> history) {
    if (history.empty()) return {};
    std::set<Day> cleanDays;
    for (const Written& w : history) {
        if (w.ending == Ending::Finished && w.misses == 0 && w.hints == 0) cleanDays.insert(w.day);
    }
    const int days = static_cast<int>(cleanDays.size());
    return {days >= 2 ? State::CanWrite : State::Learning, days};
}

}  // namespace kiwaro::record
