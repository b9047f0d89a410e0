#pragma once
// The sounds of one movie, played through the program's mixer. MP3 is decoded while it plays,
// on the mixer's thread; uncompressed PCM is read in place.
#include <memory>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/swf/swf.h"

namespace kiwaro::flashplayer {

// A movie's sounds playing at once; a start beyond them stays silent. A looping timeline that
// starts a long sound in every round would otherwise pile up sounds without end.
inline constexpr std::size_t kMaxPlayingSounds = 64;

class MovieSounds {
public:
    // `movie` holds the sound data; the playing sounds keep it alive.
    explicit MovieSounds(std::shared_ptr<const swf::Movie> movie) : movie_(std::move(movie)) {}
    ~MovieSounds() { StopAll(); }
    MovieSounds(const MovieSounds&) = delete;
    MovieSounds& operator=(const MovieSounds&) = delete;

    // Starts, or with `stop` set stops, the sound; "no multiple" leaves a sound that still plays
    // alone, and with kMaxPlayingSounds playing a new one stays silent. A format that cannot be played (ADPCM, a damaged MP3) stays silent.
    void Start(const swf::StartSound& start, const swf::DefineSound& sound);
    void StopAll();

private:
    struct Playing {
        std::uint16_t sound_id;
        audio::SourceId source;
    };
    std::shared_ptr<const swf::Movie> movie_;
    std::vector<Playing> playing_;
};

}  // namespace kiwaro::flashplayer
