#pragma once
// Standard MIDI File writer: format 1, a tempo track followed by one track per instrument.
#include <cstdint>
#include <vector>

#include "content/tunes/notation.h"

namespace kiwaro::tunes {

std::vector<std::uint8_t> WriteSmf(const Tune& tune);

}  // namespace kiwaro::tunes
