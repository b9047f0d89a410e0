#pragma once
// Between the program and the sound device module: the module is handed the mixer to pull and
// gives back the open device, or null when none opens.
#include <cstddef>

namespace kiwaro::audio {

class Output;
using MixFunction = void (*)(float* out, std::size_t frames);

}  // namespace kiwaro::audio

extern "C" {
using KiwaroOpenSoundDevice = kiwaro::audio::Output* (*)(kiwaro::audio::MixFunction mix);
}
