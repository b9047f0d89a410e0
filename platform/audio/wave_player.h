#pragma once
// Plays one RIFF WAVE image at a time through the mixer, the way the program's button voices
// expect of the system's sound routine: a new sound cuts off the one playing.
#include <cstddef>
#include <cstdint>

namespace kiwaro::audio {

inline constexpr std::uint32_t kSoundAsync = 0x1;      // return at once; otherwise when it has played
inline constexpr std::uint32_t kSoundNoDefault = 0x2;  // stay silent on failure (there is no default sound here)
inline constexpr std::uint32_t kSoundMemory = 0x4;     // `image` is a wave image in memory

// Plays the wave image at `image` (`size` bytes) with `flags`; a null image stops the sound that
// plays and returns once it has stopped. Only memory images play. The bytes are read in place
// while the sound plays, so they must stay until it has stopped (by a null call, the next sound,
// or its end). A damaged image plays nothing. True when a sound started or was stopped.
bool PlaySound(const std::byte* image, std::size_t size, std::uint32_t flags);

}  // namespace kiwaro::audio
