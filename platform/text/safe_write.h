#pragma once
// Crash-safe replacement of a file's content, free of Qt so that the movie packs can use it.
#include <filesystem>
#include <string_view>

namespace kiwaro::text {

enum class SafeWriteStep { kNone, kCreate, kWrite, kReplace };

struct SafeWriteResult {
    SafeWriteStep failedStep = SafeWriteStep::kNone;
    int error = 0;  // errno of the failing step
    bool ok() const { return failedStep == SafeWriteStep::kNone; }
};

// Whether the data must reach the disk before it replaces the file. A scratch file that is
// written again before each use (a movie, the music) does without.
enum class Durability { kSynced, kScratch };

// The bytes go to a new temporary file in the same folder, every write is checked, the data
// reaches the disk, then it replaces the file at once (keeping the permissions of an ordinary
// file). Whatever stood at the name before (a link, a FIFO, a device node) is replaced, never
// written through. On any failure the old file is exactly as it was and the temporary file is
// gone. Temporary files that a killed writer left beside the folder's files are removed.
SafeWriteResult WriteBytesSafely(const std::filesystem::path& file, std::string_view bytes,
                                 Durability durability = Durability::kSynced) noexcept;

// How old a temporary file of this writer must be before it counts as left behind.
inline constexpr int kStaleTemporarySeconds = 60;

}  // namespace kiwaro::text
