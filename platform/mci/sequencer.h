#pragma once
// The MIDI sequencer device: a tune played by FluidSynth into the mixer. The device keeps the
// position and the mode itself, so "stopped" holds from the moment the last event has played.
#include <cstdint>
#include <memory>
#include <span>

namespace kiwaro::mci {

class Sequencer {
public:
    // Opens a device for the MIDI file `file`; 0 or an error code of mci.h.
    static std::uint32_t Open(std::span<const std::byte> file, std::unique_ptr<Sequencer>& device);
    ~Sequencer();  // silences the tune and frees the synthesizer for the next device

    void Play();   // from the current position
    void Pause();  // holds the position
    const char* Mode() const;  // "playing", "paused" or "stopped"

    struct State;

private:
    explicit Sequencer(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace kiwaro::mci
