#include "record/schema.h"

namespace kiwaro::record {
namespace {

const char* const kSteps[] = {
    // 0 → 1: one row an attempt. Times in ms since 1970; `day` is the local date the attempt
    // ended (a Julian day number); `misses` holds one byte a stroke, `missed` their sum. The
    // indexes hold all that the states, the days and the hardest characters are read from, so
    // those reads never visit the table.
    R"sql(
CREATE TABLE attempt (
    id INTEGER PRIMARY KEY,
    character TEXT NOT NULL,
    grade INTEGER NOT NULL,
    list_id TEXT NOT NULL,
    place INTEGER NOT NULL,
    started INTEGER NOT NULL,
    ended INTEGER NOT NULL,
    day INTEGER NOT NULL,
    strokes INTEGER NOT NULL,
    misses BLOB NOT NULL,
    missed INTEGER NOT NULL,
    hints INTEGER NOT NULL,
    ending INTEGER NOT NULL
);
CREATE INDEX attempt_character ON attempt (character, day, ending, missed, hints);
CREATE INDEX attempt_day ON attempt (day, character);
)sql",
};

}  // namespace

std::span<const char* const> SchemaSteps() { return kSteps; }

}  // namespace kiwaro::record
