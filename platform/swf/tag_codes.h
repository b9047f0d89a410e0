#pragma once
// Tag codes of the format and limits shared by the reader and the writer.
#include <cstddef>
#include <cstdint>

namespace kiwaro::swf::detail {

enum TagCode : std::uint16_t {
    kEnd = 0,
    kShowFrame = 1,
    kDefineShape = 2,
    kSetBackgroundColor = 9,
    kDefineSound = 14,
    kStartSound = 15,
    kDefineShape2 = 22,
    kPlaceObject2 = 26,
    kRemoveObject2 = 28,
    kDefineShape3 = 32,
    kDefineSprite = 39,
};

// Tags and records (styles, edges) the reader builds from one file at most. Each costs some tens
// of bytes in memory against as little as six bits in the file, so this bounds what a hostile
// file can make the reader allocate.
inline constexpr std::size_t kMaxRecords = 1u << 20;

inline constexpr std::size_t kHeaderBytes = 8;

}  // namespace kiwaro::swf::detail
