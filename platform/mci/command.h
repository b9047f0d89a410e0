#pragma once
// The words of one MCI command string.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiwaro::mci {

struct Command {
    std::string verb;                // lower case
    std::string device;              // as written, without its quotes
    std::vector<std::string> words;  // the rest, lower case
};

// Splits `text` into `out`; 0 or an error code of mci.h.
std::uint32_t ParseCommand(std::string_view text, Command& out);

}  // namespace kiwaro::mci
