#include "child/child.h"
#include "platform/resources/resources.h"

namespace kiwaro::child {

std::int32_t WriteResourceToFile(std::int16_t id, std::string_view type, const std::filesystem::path& path,
                                 text::Durability durability) {
    const auto blob = resources::Find(type, id);
    if (!blob) return -1;
    // A new file renamed over the name: a link or a FIFO standing there is replaced, not followed.
    const text::SafeWriteResult result =
        text::WriteBytesSafely(path, std::string_view(reinterpret_cast<const char*>(blob->data()), blob->size()), durability);
    return result.ok() ? 0 : (result.error ? result.error : -2);
}

}  // namespace kiwaro::child
