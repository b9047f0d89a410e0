#pragma once
// A character's movie heard without being seen: its voice reads the character and then its two
// example words, which tells the character from its homophones ("mǐ, yùmǐ, lìmǐ").
#include <cstddef>
#include <memory>
#include <span>

namespace kiwaro::swf {
struct Movie;
struct DefineSound;
struct StartSound;
}  // namespace kiwaro::swf

namespace kiwaro::flashplayer {
class MovieSounds;
}

namespace kiwaro::dictation {

class MovieVoice {
public:
    MovieVoice();
    ~MovieVoice();

    // Takes the voice of a movie file's bytes, dropping the one before. Throws Failure when the
    // bytes are no movie; a movie that starts no sound leaves no voice.
    void Take(std::span<const std::byte> movieFile);
    bool Has() const { return sound_ != nullptr; }
    // Its length in seconds; 0 without a voice.
    double Seconds() const;
    // From the beginning, cutting off the voice if it still plays.
    void Play();
    void Stop();

private:
    std::shared_ptr<const swf::Movie> movie_;
    std::unique_ptr<flashplayer::MovieSounds> sounds_;
    const swf::StartSound* start_ = nullptr;
    const swf::DefineSound* sound_ = nullptr;
};

}  // namespace kiwaro::dictation
