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

// The bytes go to a temporary file in the same folder, every write is checked, the data reaches
// the disk, then it replaces the file at once (keeping its permissions). On any failure the old
// file is exactly as it was and the temporary file is gone.
SafeWriteResult WriteBytesSafely(const std::filesystem::path& file, std::string_view bytes) noexcept;

}  // namespace kiwaro::text
