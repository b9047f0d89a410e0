#pragma once
// The learning record's attempts as the scheduler sees them, and when each character written
// from memory is next due.
#include <QString>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "lesson/review/round.h"
#include "record/record.h"

namespace kiwaro::review {

// A time of the record (UTC milliseconds) on the family's wall clock.
LocalMs LocalTime(std::int64_t utcMs);
// The current time on the family's wall clock.
LocalMs LocalNow();

// Every character's attempts, oldest first.
std::unordered_map<char32_t, std::vector<Try>> TriesByCharacter(const std::vector<record::Attempt>& attempts);

struct NextReviews {
    // Characters tried from memory at least once, with the moment their review is due.
    std::unordered_map<QString, LocalMs> due;
    int dueToday = 0;  // of them, due before the end of today
};
NextReviews ScheduleOf(const std::vector<record::Attempt>& attempts, LocalMs now);

}  // namespace kiwaro::review
