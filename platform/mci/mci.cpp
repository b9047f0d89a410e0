/*
 * Carries out MCI string commands on a process-wide table of open MIDI sequencer devices, keyed by
 * the device name as written. SendString parses the text and checks the verb and its keywords
 * before taking the lock. Then, under one mutex, it opens, plays, pauses, closes or queries a
 * device. OpenDevice reads the named file, capped in size, and hands its bytes to Sequencer::Open.
 * Closing erases the table entry, which destroys the Sequencer, silencing it and freeing the
 * synthesizer.
 */
#include "platform/mci/mci.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/mci/command.h"
#include "platform/mci/sequencer.h"
#include "platform/text/regular_file.h"

namespace kiwaro::mci {
namespace {

// A file larger than 4 MiB is reported as kInvalidFile rather than as not found.
constexpr std::uintmax_t kLargestMidiFile = 4 * 1024 * 1024;

struct Devices {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<Sequencer>> open;  // by the name they were opened with
};

Devices& TheDevices() {
    static Devices* devices = new Devices;  // never destroyed: a device may still sound at exit
    return *devices;
}

bool IsMidiExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".mid" || ext == ".midi" || ext == ".rmi";
}

std::uint32_t OpenDevice(Devices& d, const std::string& name) {
    // Names are compared byte for byte, so the same file under another spelling or case is a
    // separate entry.
    if (d.open.contains(name)) return kDeviceOpen;
    const std::filesystem::path path(name);
    if (!IsMidiExtension(path)) return kExtensionNotFound;
    // Only an ordinary file: a FIFO at the name must not hang the window.
    std::string text;
    const text::OpenResult read = text::ReadRegularFile(path, kLargestMidiFile, text);
    if (read.trouble == text::OpenTrouble::kTooLarge) return kInvalidFile;
    if (!read.ok()) return kFileNotFound;
    std::unique_ptr<Sequencer> device;
    if (const std::uint32_t error = Sequencer::Open(std::as_bytes(std::span(text.data(), text.size())), device)) return error;
    d.open.emplace(name, std::move(device));
    return 0;
}

std::uint32_t WriteReply(const char* mode, char* reply, std::uint32_t replyLength) {
    const std::size_t length = std::strlen(mode);
    // replyLength must exceed the text length to leave room for the NUL; for example, "playing" (7
    // characters) needs at least 8.
    if (reply == nullptr || replyLength <= length) return kParamOverflow;
    std::memcpy(reply, mode, length + 1);
    return 0;
}

}  // namespace

std::uint32_t SendString(std::string_view text, char* reply, std::uint32_t replyLength) {
    Command command;
    if (const std::uint32_t error = ParseCommand(text, command)) return error;
    const std::string& verb = command.verb;
    if (verb != "open" && verb != "play" && verb != "pause" && verb != "close" && verb != "status") {
        return kUnrecognizedCommand;
    }
    if (command.device.empty()) return kInvalidDeviceName;
    if (verb == "status") {
        if (command.words.empty()) return kMissingParameter;
        if (command.words.size() != 1 || command.words[0] != "mode") return kUnrecognizedKeyword;
    } else if (!command.words.empty()) {
        return kUnrecognizedKeyword;
    }

    Devices& d = TheDevices();
    // The lock covers everything from lookup through the action, so a close cannot destroy a
    // device while Play, Pause or Mode runs on it.
    std::lock_guard guard(d.lock);
    if (verb == "open") return OpenDevice(d, command.device);
    const auto found = d.open.find(command.device);
    if (found == d.open.end()) return kInvalidDeviceName;
    Sequencer& device = *found->second;
    if (verb == "play") {
        device.Play();
    } else if (verb == "pause") {
        device.Pause();
    } else if (verb == "close") {
        d.open.erase(found);
    } else {
        return WriteReply(device.Mode(), reply, replyLength);
    }
    return 0;
}

}  // namespace kiwaro::mci
