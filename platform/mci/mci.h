#pragma once
// MCI string commands, as the program sends them for its music: open, play, pause, close and
// status ... mode. The device is named by its file path in double quotes; a ".mid" file opens
// the MIDI sequencer, which plays through the mixer (platform/audio).
#include <cstdint>
#include <string_view>

namespace kiwaro::mci {

// Result codes (0 is success), numbered as the system's multimedia layer numbers them.
enum Error : std::uint32_t {
    kUnrecognizedKeyword = 259,
    kUnrecognizedCommand = 261,
    kInvalidDeviceName = 263,  // no device of that name is open, or the name is empty
    kDeviceOpen = 265,
    kMissingCommandString = 267,
    kParamOverflow = 268,  // the reply does not fit the buffer
    kMissingParameter = 273,
    kFileNotFound = 275,
    kExtensionNotFound = 281,
    kMissingDeviceName = 292,
    kNoClosingQuote = 294,
    kInvalidFile = 296,  // not a MIDI file, or a damaged one
    kSequencerInUse = 337,
    kNoMidiPresent = 343,  // no SoundFont to play with
};

// Carries out one command and returns 0 or an error code. Command words may be in any case.
// "status <device> mode" writes "playing", "paused" or "stopped" and a NUL to `reply`; on any
// failure the reply is left as it was. Commands other than status do not touch the reply.
std::uint32_t SendString(std::string_view command, char* reply, std::uint32_t replyLength);

}  // namespace kiwaro::mci
