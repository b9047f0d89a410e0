#pragma once
// Standard MIDI Files (format 0 or 1), turned into one list of channel events timed in frames.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kiwaro::mci {

struct MidiEvent {
    std::uint64_t frame = 0;  // when it sounds, in frames from the start
    std::uint8_t status = 0;  // a channel message: 0x80 to 0xEF
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

struct MidiTune {
    std::vector<MidiEvent> events;  // in playing order
    std::uint64_t endFrame = 0;     // the time of the tune's last event (of any kind)
};

// The tune in `file` at `rate` frames a second; nothing for a file that is not a MIDI file,
// is damaged, or is longer than a day. System exclusive messages are left out.
std::optional<MidiTune> ParseMidi(std::span<const std::byte> file, int rate);

}  // namespace kiwaro::mci
