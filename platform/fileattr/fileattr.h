#pragma once
// The "hidden" file attribute, as the Linux desktop keeps it: a name that starts with a dot,
// or a name listed in the folder's ".hidden" file.
#include <filesystem>

namespace kiwaro::fileattr {

bool IsHidden(const std::filesystem::path& file);

// Lists the file in its folder's ".hidden", on a line of its own; throws Failure when the file
// does not exist. False when the list cannot be written: the file is then left as it is.
bool SetHidden(const std::filesystem::path& file);

// True for an existing regular file that is not hidden: what the windows treat as "present".
bool IsOrdinaryFile(const std::filesystem::path& file);

}  // namespace kiwaro::fileattr
