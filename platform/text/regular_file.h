#pragma once
// Opening the program's own files for reading: only ordinary files, never a FIFO, a device or a
// folder, and never more bytes than the caller allows. Free of Qt, so that the packs and regsvr
// can use it.
#include <cstdint>
#include <filesystem>
#include <string>

namespace kiwaro::text {

enum class OpenTrouble { kNone, kMissing, kNotOrdinary, kTooLarge, kSystem };

struct OpenResult {
    int fd = -1;  // owned by the caller when trouble is kNone
    OpenTrouble trouble = OpenTrouble::kNone;
    int error = 0;  // errno for kMissing and kSystem
    std::uintmax_t size = 0;
    bool ok() const { return trouble == OpenTrouble::kNone; }
};

// Opens without blocking (a FIFO with no writer would hang a plain open), follows links, then
// checks that what was opened is an ordinary file of at most `maxBytes` bytes. The descriptor is
// blocking again when handed back.
OpenResult OpenRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes) noexcept;

// The whole file through OpenRegularFile; a file that grows past `maxBytes` while it is read is
// too large as well.
OpenResult ReadRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& bytes) noexcept;

// A short Chinese text for a system error number, for the error box ("磁盘已满" ...), in UTF-8.
std::string SystemErrorText(int error);

// A program killed by SIGXFSZ under a file-size limit could not report the failed write; with the
// signal ignored the write fails with EFBIG instead. Called once at program start.
void IgnoreFileSizeSignal() noexcept;

}  // namespace kiwaro::text
