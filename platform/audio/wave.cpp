/*
 * ParseWave walks the RIFF chunks of an in-memory image, takes the first "fmt " and the first
 * "data" chunk, accepts only PCM of 8 or 16 bits in one or two channels, and returns a WaveSound
 * whose samples point into the image itself. DecodeFrames then turns any range of those frames
 * into floats; it keeps no position of its own, so the caller tracks where it is.
 */
#include "platform/audio/wave.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kiwaro::audio {
namespace {

// Little-endian read; the caller must see that bytes at to at + 3 lie inside b.
std::uint32_t U32(std::span<const std::byte> b, std::size_t at) {
    return std::to_integer<std::uint32_t>(b[at]) | std::to_integer<std::uint32_t>(b[at + 1]) << 8 |
           std::to_integer<std::uint32_t>(b[at + 2]) << 16 | std::to_integer<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t U16(std::span<const std::byte> b, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(b[at]) | std::to_integer<unsigned>(b[at + 1]) << 8);
}

// Compares the four tag letters only, not the tag's terminating zero.
bool Is(std::span<const std::byte> b, std::size_t at, const char (&tag)[5]) {
    return std::memcmp(b.data() + at, tag, 4) == 0;
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

std::optional<WaveSound> ParseWave(std::span<const std::byte> image) {
    if (image.size() < 12 || !Is(image, 0, "RIFF") || !Is(image, 8, "WAVE")) return std::nullopt;
    // A RIFF size larger than the image is trusted no further than the image goes.
    const std::size_t end = std::min<std::size_t>(image.size(), std::size_t{8} + U32(image, 4));
    WaveSound sound;
    bool haveFormat = false, haveData = false;
    std::size_t at = 12;
    // Stops once both chunks are found, or when fewer than 8 header bytes remain before end.
    while (at + 8 <= end && !(haveFormat && haveData)) {
        const std::size_t length = U32(image, at + 4);
        const std::size_t body = at + 8;
        // Cannot underflow: the loop condition keeps body at or below end.
        const std::size_t available = end - body;
        if (Is(image, at, "fmt ") && !haveFormat) {
            // Under 16 bytes the fields read below would not exist; over `available` they could
            // lie past the image.
            if (length < 16 || length > available) return std::nullopt;
            const std::uint16_t tag = U16(image, body);
            // In the extensible format, the subformat's first two bytes at body + 24 carry the
            // real tag, so a chunk of at least 40 bytes is needed.
            const bool pcm = tag == kFormatPcm ||
                             (tag == kFormatExtensible && length >= 40 && U16(image, body + 24) == kFormatPcm);
            sound.channels = U16(image, body + 2);
            const std::uint32_t rate = U32(image, body + 4);
            const std::uint16_t blockAlign = U16(image, body + 12);
            sound.bits = U16(image, body + 14);
            // The block size must match the fields, for example 4 bytes for 16-bit stereo.
            if (!pcm || sound.channels < 1 || sound.channels > 2 || (sound.bits != 8 && sound.bits != 16) ||
                rate < 1 || rate > 384000 || blockAlign != sound.channels * sound.bits / 8) {
                return std::nullopt;
            }
            sound.rate = static_cast<int>(rate);
            haveFormat = true;
        } else if (Is(image, at, "data") && !haveData) {
            // A data chunk cut short by the end of the image plays what is there.
            sound.samples = image.subspan(body, std::min(length, available));
            haveData = true;
        }
        // Chunks are padded to even length: a 7-byte chunk at 12 puts the next one at 12 + 8 + 7 +
        // 1 = 28.
        if (length > available) break;
        at = body + length + (length & 1);
    }
    if (!haveFormat || !haveData) return std::nullopt;
    const std::size_t frameBytes = static_cast<std::size_t>(sound.channels) * (sound.bits / 8);
    // Drops a trailing partial frame: with 4-byte frames, 10 bytes become 8.
    sound.samples = sound.samples.first(sound.samples.size() / frameBytes * frameBytes);
    if (sound.samples.empty()) return std::nullopt;
    return sound;
}

std::size_t DecodeFrames(const WaveSound& sound, std::size_t first, float* out, std::size_t count) {
    const std::size_t total = sound.frames();
    if (first >= total) return 0;
    count = std::min(count, total - first);
    const std::size_t values = count * static_cast<std::size_t>(sound.channels);
    if (sound.bits == 8) {
        const std::byte* in = sound.samples.data() + first * sound.channels;
        // 8-bit samples are unsigned around 128: 0 gives -1, 255 gives 127/128.
        for (std::size_t i = 0; i < values; ++i) out[i] = (std::to_integer<int>(in[i]) - 128) / 128.0f;
    } else {
        const std::byte* in = sound.samples.data() + first * sound.channels * 2;
        for (std::size_t i = 0; i < values; ++i) {
            const auto v = static_cast<std::int16_t>(std::to_integer<unsigned>(in[2 * i]) |
                                                     std::to_integer<unsigned>(in[2 * i + 1]) << 8);
            // 16-bit samples are signed: -32768 gives -1, 32767 just under 1.
            out[i] = v / 32768.0f;
        }
    }
    return count;
}

}  // namespace kiwaro::audio
