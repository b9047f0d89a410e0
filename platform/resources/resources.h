#pragma once
// Resources embedded in the calling module (program, pack or test), read by type and number.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kiwaro::resources {

// The bytes of resource (type, id) of this module; nothing when the module has none.
// Types compare exactly ("CUSTOM", "MID", "SKIN", "MAIN", "SZ").
std::optional<std::span<const std::byte>> Find(std::string_view type, int id);

}  // namespace kiwaro::resources
