/*
 * PlaySound keeps the one playing source's id in a never-destroyed Player and, under its lock,
 * removes that source before adding a new one, so a new sound always cuts off the old. The render
 * function owns a copy of the WaveSound, still pointing into the caller's bytes, and its own frame
 * position.
 */
#include "platform/audio/wave_player.h"

#include <chrono>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

#include "platform/audio/mixer.h"
#include "platform/audio/wave.h"

namespace kiwaro::audio {
namespace {

struct Player {
    std::mutex lock;
    SourceId playing = 0;
};

Player& TheSoundPlayer() {
    static Player* player = new Player;
    return *player;
}

}  // namespace

bool PlaySound(const std::byte* image, std::size_t size, std::uint32_t flags) {
    Player& p = TheSoundPlayer();
    SourceId id = 0;
    {
        std::lock_guard guard(p.lock);
        // Stops the current sound first, so a failing call also silences it; an id of 0 is
        // ignored.
        RemoveSource(std::exchange(p.playing, 0));
        if (image == nullptr) return true;
        if ((flags & kSoundMemory) == 0) return false;
        const auto sound = ParseWave(std::span(image, size));
        if (!sound) return false;
        id = AddSource(sound->rate, sound->channels,
                       [sound = *sound, next = std::size_t{0}](float* out, std::size_t frames) mutable {
                           // Fewer frames than asked at the end tells the mixer the source has
                           // ended.
                           const std::size_t got = DecodeFrames(sound, next, out, frames);
                           next += got;
                           return got;
                       });
        p.playing = id;
    }
    // Waits outside the player lock, so another call can cut the sound off and end this wait; an
    // id of 0 never plays.
    if ((flags & kSoundAsync) == 0) {
        while (IsSourcePlaying(id)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return id != 0;
}

}  // namespace kiwaro::audio
