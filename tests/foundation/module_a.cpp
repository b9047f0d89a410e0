// A stand-in for a movie pack: a shared library that embeds its own CUSTOM 101.
#include <cstddef>

#include "platform/resources/resources.h"

extern "C" __attribute__((visibility("default"))) std::size_t ModuleAResource(const char** data) {
    const auto blob = kiwaro::resources::Find("CUSTOM", 101);
    if (!blob) return 0;
    *data = reinterpret_cast<const char*>(blob->data());
    return blob->size();
}
