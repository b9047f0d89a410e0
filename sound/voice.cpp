#include "sound/voice.h"

#include "platform/audio/wave_player.h"
#include "platform/resources/resources.h"

namespace kiwaro::sound {
namespace {

std::vector<std::byte>& Buffer() {
    static std::vector<std::byte>* buffer = new std::vector<std::byte>;  // the output may read it at exit
    return *buffer;
}

}  // namespace

void PlayVoice(std::int32_t id, std::string_view type) {
    const auto image = resources::Find(type, id);
    if (!image) return;
    StopVoice();
    // The old bytes go only now, after the voice that read them has stopped.
    Buffer().assign(image->begin(), image->end());
    audio::PlaySound(Buffer().data(), Buffer().size(), audio::kSoundAsync | audio::kSoundNoDefault | audio::kSoundMemory);
}

void StopVoice() { audio::PlaySound(nullptr, 0, 0); }

const std::vector<std::byte>& VoiceBuffer() { return Buffer(); }

}  // namespace kiwaro::sound
