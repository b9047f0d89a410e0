/*
 * Looks up a resource in the module's own embedded table by walking it in order; the first entry
 * whose number and type both match gives a span over its bytes, and no match gives nothing.
 */
#include "platform/resources/resources.h"

#include "platform/resources/table.h"

extern "C" {
KIWARO_RESOURCE_TABLE_VISIBILITY extern const kiwaro::resources::Entry kiwaro_resource_table[];
KIWARO_RESOURCE_TABLE_VISIBILITY extern const int kiwaro_resource_count;
}

namespace kiwaro::resources {

std::optional<std::span<const std::byte>> Find(std::string_view type, int id) {
    for (int i = 0; i < kiwaro_resource_count; ++i) {
        const Entry& e = kiwaro_resource_table[i];
        if (e.id == id && type == e.type) {
            return std::span(reinterpret_cast<const std::byte*>(e.begin),
                             static_cast<std::size_t>(e.end - e.begin));
        }
    }
    return std::nullopt;
}

}  // namespace kiwaro::resources
