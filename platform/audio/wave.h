#pragma once
// RIFF WAVE images in memory: PCM, 8 or 16 bits, mono or stereo, any rate.
#include <cstddef>
#include <optional>
#include <span>

namespace kiwaro::audio {

struct WaveSound {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::span<const std::byte> samples;  // whole frames only, inside the image

    std::size_t frames() const { return samples.size() / (static_cast<std::size_t>(channels) * (bits / 8)); }
};

// The sound of `image`; nothing for a damaged or unsupported image. Reads nothing outside it.
std::optional<WaveSound> ParseWave(std::span<const std::byte> image);

// Writes frames [first, first + count) as interleaved floats in [-1, 1]; returns how many there were.
std::size_t DecodeFrames(const WaveSound& sound, std::size_t first, float* out, std::size_t count);

}  // namespace kiwaro::audio
