// MCI command strings over arbitrary text: the parser, and every command that opens no file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/mci/command.h"
#include "platform/mci/mci.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kiwaro::mci::Command command;
    if (kiwaro::mci::ParseCommand(text, command) == 0 && command.verb != "open") {
        char reply[16] = {};
        kiwaro::mci::SendString(text, reply, sizeof reply);
    }
    return 0;
}
