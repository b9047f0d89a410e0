// The movie reader over arbitrary bytes; whatever it accepts must write back and read the same.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/failure/failure.h"
#include "platform/swf/swf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiwaro::swf::Movie movie;
    try {
        movie = kiwaro::swf::Read(std::as_bytes(std::span(data, size)));
    } catch (const kiwaro::Failure&) {
        return 0;
    }
    for (bool compressed : {false, true}) {
        if (kiwaro::swf::Read(kiwaro::swf::Write(movie, compressed)) != movie) {
            __builtin_trap();
        }
    }
    return 0;
}
