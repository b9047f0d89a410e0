/*
 * Turns a character's attempts into a scheduler card and picks the characters for a dictation
 * round. RateFromMemory maps one dictation attempt to a rating. CardOf replays the attempts in the
 * order given through Schedule. ChooseRound calls CardOf for each listed character and sorts the
 * characters into those due for review and those never dictated.
 */
#include "lesson/review/round.h"

#include <algorithm>
#include <unordered_set>

namespace kiwaro::review {
namespace {

bool Clean(const Try& t) { return t.finished && t.misses == 0 && t.hints == 0; }

}  // namespace

Rating RateFromMemory(const Try& attempt) {
    if (!attempt.finished) return Rating::Again;
    if (!Clean(attempt)) return Rating::Hard;
    // The quick limit grows with the stroke count, counting at least one stroke: 8 strokes give
    // 12000 ms, so a clean 10 s attempt is Easy and a clean 13 s one is Good.
    const LocalMs quick = kQuickMsPerStroke * std::max(1, attempt.strokes);
    return attempt.ended - attempt.started <= quick ? Rating::Easy : Rating::Good;
}

Card CardOf(std::span<const Try> attempts) {
    Card card;
    bool fromMemory = false;
    for (const Try& t : attempts) {
        if (t.fromMemory) {
            card = Schedule(card, t.ended, RateFromMemory(t));
            fromMemory = true;
        } else if (!fromMemory && card.stage == Stage::New && Clean(t)) {
            card = Schedule(card, t.ended, Rating::Good);
        }
    }
    return card;
}

std::vector<Pick> ChooseRound(std::span<const Entry> lists, const std::unordered_map<char32_t, std::vector<Try>>& attempts,
                              LocalMs now, std::size_t size) {
    std::vector<Pick> due;
    std::vector<Pick> fresh;
    std::unordered_set<char32_t> seen;
    for (const Entry& entry : lists) {
        if (!seen.insert(entry.character).second) continue;
        const auto found = attempts.find(entry.character);
        // A character never attempted is skipped, even if it is listed.
        if (found == attempts.end()) continue;
        const std::vector<Try>& tries = found->second;
        const bool fromMemory = std::any_of(tries.begin(), tries.end(), [](const Try& t) { return t.fromMemory; });
        if (fromMemory) {
            const Card card = CardOf(tries);
            if (card.due <= now) due.push_back({entry, true, card.due});
        } else if (std::any_of(tries.begin(), tries.end(), [](const Try& t) { return t.finished; })) {
            fresh.push_back({entry, false, 0});
        }
    }
    // Stable: characters due at the same moment keep their list order.
    std::stable_sort(due.begin(), due.end(), [](const Pick& a, const Pick& b) { return a.dueAt < b.dueAt; });
    due.insert(due.end(), fresh.begin(), fresh.end());
    // Fresh picks sit after the due ones, so truncation drops them first.
    if (due.size() > size) due.resize(size);
    return due;
}

}  // namespace kiwaro::review
