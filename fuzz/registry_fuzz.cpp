// The object registry file is outside bytes: parsing never crashes, and what parses writes back
// to the same registry.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/com/registry.h"
#include "platform/com/result.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const kiwaro::com::Registry r = kiwaro::com::Registry::Parse(bytes, "fuzz");
        if (!(kiwaro::com::Registry::Parse(r.Serialize(), "again") == r)) std::abort();
    } catch (const kiwaro::com::Error&) {
    }
    return 0;
}
