#pragma once
// The record file's layout, version by version. `PRAGMA user_version` names the version a file
// has; opening brings an older file up to the newest in one transaction.
#include <span>

namespace kiwaro::record {

// Step i brings a file from version i to version i + 1. To change the layout, append a step:
// the newest version is the number of steps, and no earlier step ever changes.
std::span<const char* const> SchemaSteps();
inline int NewestVersion() { return static_cast<int>(SchemaSteps().size()); }

}  // namespace kiwaro::record
