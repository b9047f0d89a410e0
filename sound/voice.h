#pragma once
// The button voices: short wave recordings among the program's resources ("MAIN", "SZ"),
// played from memory in the background; a new voice cuts off the one before.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kiwaro::sound {

// Starts the voice stored as the program's resource (type, id) and returns at once. A missing
// resource changes nothing: the voice that plays goes on. Never reports anything.
void PlayVoice(std::int32_t id, std::string_view type);
// Stops the voice that plays, if any, and returns once it has stopped.
void StopVoice();

// The wave image of the voice started last; the player reads it in place while it plays.
const std::vector<std::byte>& VoiceBuffer();

}  // namespace kiwaro::sound
