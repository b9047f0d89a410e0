#pragma once
// Which characters a dictation round takes, and what each attempt tells the scheduler.
#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "lesson/review/scheduler.h"

namespace kiwaro::review {

// One attempt at a character, as the schedule sees it.
struct Try {
    LocalMs started = 0;  // the first stroke's pen-down (or the moment the child gave up)
    LocalMs ended = 0;
    bool fromMemory = false;  // in a dictation, not copying a lesson's movie
    bool finished = false;    // every stroke written
    int strokes = 0;          // the strokes the character has
    int misses = 0;           // all strokes together
    int hints = 0;            // hints shown: a stroke's, or the reading
};

// Quick: written at this pace or faster, counted from the first pen-down to the last stroke.
inline constexpr LocalMs kQuickMsPerStroke = 1500;

// From memory: failed (not finished) Again, finished with misses or hints Hard, clean Good,
// clean and quick Easy.
Rating RateFromMemory(const Try& attempt);

// The character's card after its attempts, oldest first. The first clean lesson attempt before
// any from memory counts as a first learning step (rated Good); every attempt from memory is
// rated; other lesson attempts change nothing.
Card CardOf(std::span<const Try> attempts);

// One entry of the lists, in list order: grade, then place in the grade's list.
struct Entry {
    char32_t character = 0;
    int grade = 0;
    std::string listId;
};

struct Pick {
    Entry entry;
    bool due = false;  // due for review; otherwise written in lessons but never from memory
    LocalMs dueAt = 0;
};

inline constexpr std::size_t kRoundSize = 10;

// At most `size` characters: first those written from memory and due by `now`, earliest due
// first, then those finished in a lesson but never tried from memory, in list order. A character
// listed twice is taken once, by its first entry; one no longer in the lists is not taken.
std::vector<Pick> ChooseRound(std::span<const Entry> lists, const std::unordered_map<char32_t, std::vector<Try>>& attempts,
                              LocalMs now, std::size_t size = kRoundSize);

}  // namespace kiwaro::review
