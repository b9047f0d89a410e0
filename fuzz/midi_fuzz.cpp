// The MIDI file reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mci/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::byte> file(reinterpret_cast<const std::byte*>(data), reinterpret_cast<const std::byte*>(data) + size);
    // The bytes are copied into a vector for ParseMidi, and the result is discarded: only a crash
    // or sanitizer report counts.
    kiwaro::mci::ParseMidi(file, 44100);
    return 0;
}
