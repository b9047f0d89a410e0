#pragma once
// The outputs that pull the mixer. One is installed at start-up: the sound device, or, when no
// device opens, a clock that renders and drops the mix in real time (so that music still ends
// and its mode still changes); tests install the null output and advance its virtual time.
#include <cstddef>
#include <memory>
#include <vector>

namespace kiwaro::audio {

class Output {
public:
    virtual ~Output() = default;
};

// The default sound device through Qt Multimedia, pulled on a thread of its own with a short
// period; nothing when no device can be opened. Needs a Qt application object. Qt Multimedia
// comes with the device's module, loaded by the first call.
std::unique_ptr<Output> MakeDeviceOutput();
// Renders the mix on the real clock and drops it.
std::unique_ptr<Output> MakeClockOutput();
// The device when one opens, the clock otherwise; returns at once and opens on a thread of its own.
std::unique_ptr<Output> MakeDeviceOrClockOutput();

// Pulls the mixer only when told to: time stands still between calls of Advance.
class NullOutput : public Output {
public:
    // Mixes `frames` frames; appends them (interleaved stereo) to `captured` when given.
    void Advance(std::size_t frames, std::vector<float>* captured = nullptr);
};

// Makes `output` the one that pulls the mixer; the one it replaces is stopped and dropped.
// The program installs nothing (nullptr) before its Qt application object goes.
void InstallOutput(std::unique_ptr<Output> output);

}  // namespace kiwaro::audio
