#pragma once
// Helpers shared by the program and the movie packs.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/text/safe_write.h"

namespace kiwaro::child {

// Makes the file at `path` hold exactly the bytes of this module's resource (type, id), however
// long it was before and whatever its attributes, crash-safely: a new file replaces the old one
// (a link at the name is replaced, never followed). Returns 0 on success, otherwise -1 for a
// missing resource or the errno of the failed write; on failure everything stays as it was.
// Never throws, never shows.
std::int32_t WriteResourceToFile(std::int16_t id, std::string_view type, const std::filesystem::path& path,
                                 text::Durability durability = text::Durability::kSynced);

// The folder of the program file, without a trailing separator.
std::filesystem::path ApplicationFolder();
// The folder of the module (program or pack) that this copy of the helpers is linked into.
std::filesystem::path ModuleFolder();
// Tests run in a folder of their own.
void OverrideApplicationFolder(const std::filesystem::path& folder);

}  // namespace kiwaro::child
