// A library file's headers are read before it is loaded or registered: any bytes are safe.
#include <cstdint>
#include <string_view>

#include "platform/com/library_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiwaro::com::InspectLibraryFile(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
