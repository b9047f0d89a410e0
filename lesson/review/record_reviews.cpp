#include "lesson/review/record_reviews.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <limits>
#include <vector>

namespace kiwaro::review {

LocalMs LocalTime(std::int64_t utcMs) {
    // Asking the C library for a local time looks at the zone file on every call, and a record
    // holds up to 100,000 attempts in no particular time order. An offset holds from one of the
    // zone's transitions to the next, so each span is asked for once.
    struct Span {
        std::int64_t from, to, offset;
    };
    thread_local std::vector<Span> spans;
    for (const Span& s : spans) {
        if (utcMs >= s.from && utcMs < s.to) return utcMs + s.offset;
    }
    constexpr std::int64_t kQuarter = 900'000;  // a zone without a list of transitions: a quarter hour
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc());
    const QTimeZone zone = QTimeZone::systemTimeZone();
    Span span{utcMs, utcMs + 1, std::int64_t{QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()} * 1000};
    if (zone.isValid() && zone.hasTransitions()) {
        const auto before = zone.previousTransition(at.addMSecs(1));
        const auto after = zone.nextTransition(at);
        span.from = before.atUtc.isValid() ? before.atUtc.toMSecsSinceEpoch() : std::numeric_limits<std::int64_t>::min();
        span.to = after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch() : std::numeric_limits<std::int64_t>::max();
    } else {
        span.from = utcMs >= 0 ? utcMs / kQuarter * kQuarter : (utcMs - kQuarter + 1) / kQuarter * kQuarter;
        span.to = span.from + kQuarter;
    }
    if (spans.size() >= 256) spans.clear();
    spans.push_back(span);
    return utcMs + span.offset;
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
