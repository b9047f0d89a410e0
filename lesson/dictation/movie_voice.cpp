/*
 * Pulls a movie's voice out and plays it. Take parses the bytes and finds the first StartSound
 * that is not a stop and whose sound id matches a DefineSound. Only then does it build the player
 * over the shared movie; Play restarts that sound and Stop silences all.
 */
#include "lesson/dictation/movie_voice.h"

#include "platform/flashplayer/movie_sounds.h"
#include "platform/swf/swf.h"

namespace kiwaro::dictation {

MovieVoice::MovieVoice() = default;
// Stops the voice before the player is destroyed.
MovieVoice::~MovieVoice() { Stop(); }

void MovieVoice::Take(std::span<const std::byte> movieFile) {
    Stop();
    sounds_.reset();
    start_ = nullptr;
    sound_ = nullptr;
    // start_ and sound_ point into this movie's tags, so the movie must outlive them; it is held
    // through a shared pointer.
    movie_ = std::make_shared<const swf::Movie>(swf::Read(movieFile));
    // The first sound the main timeline starts is the voice.
    for (const swf::Tag& tag : movie_->tags) {
        const auto* start = std::get_if<swf::StartSound>(&tag);
        if (!start || start->stop) continue;
        for (const swf::Tag& other : movie_->tags) {
            const auto* sound = std::get_if<swf::DefineSound>(&other);
            if (sound && sound->id == start->sound_id) {
                start_ = start;
                sound_ = sound;
                break;
            }
        }
        if (sound_) break;
    }
    if (sound_) sounds_ = std::make_unique<flashplayer::MovieSounds>(movie_);
}

double MovieVoice::Seconds() const {
    return sound_ ? static_cast<double>(sound_->sample_count) / sound_->SampleRate() : 0;
}

void MovieVoice::Play() {
    if (!sounds_) return;
    sounds_->StopAll();
    sounds_->Start(*start_, *sound_);
}

void MovieVoice::Stop() {
    if (sounds_) sounds_->StopAll();
}

}  // namespace kiwaro::dictation
