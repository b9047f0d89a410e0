// The wave parser over arbitrary bytes, and the decoding of every frame it accepts.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so that reading past the image is caught.
    const std::vector<std::byte> image(reinterpret_cast<const std::byte*>(data), reinterpret_cast<const std::byte*>(data) + size);
    const auto sound = kiwaro::audio::ParseWave(image);
    if (!sound) return 0;
    std::vector<float> out(1024 * 2);
    for (std::size_t at = 0; kiwaro::audio::DecodeFrames(*sound, at, out.data(), 1024) > 0; at += 1024) {
    }
    return 0;
}
