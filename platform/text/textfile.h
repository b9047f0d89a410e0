#pragma once
// The program's text files: GBK, lines ended by CR LF.
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/text/regular_file.h"

namespace kiwaro::text {

// Reads free-form fields from GBK bytes: spaces before a field are skipped; a field ends at a
// comma, a line end (CR LF, or a lone LF) or the end of the input, and the delimiter is consumed
// with it. A field that starts with a double quote runs to the next double quote (commas inside
// belong to it); whatever follows up to the delimiter is dropped. An unquoted field loses its
// trailing spaces.
class FieldReader {
public:
    explicit FieldReader(std::string bytes);
    // True when nothing but spaces and line ends is left: the input ends cleanly.
    bool AtEnd() const;
    // The next field; nothing when the input has ended before a field could start.
    // Throws Failure when the field is not GBK text.
    std::optional<QString> Next();

private:
    void SkipSpaces();
    std::string bytes_;
    std::size_t pos_ = 0;
};

// The most bytes a text file of the program may hold: far above any real one (the largest list
// the program ships has 5,659 bytes, a name or photo file one line).
inline constexpr std::uintmax_t kMaxTextFileBytes = 64 * 1024;

// Why an ordinary file could not be read, in words for the error box, naming the file.
QString ReadTroubleText(const OpenResult& result, const std::filesystem::path& file, std::uintmax_t maxBytes);

// The whole file, or Failure naming the file when it is missing, unreadable, not an ordinary
// file (a folder, a device, a FIFO) or larger than `maxBytes`.
std::string ReadFileBytes(const std::filesystem::path& file, std::uintmax_t maxBytes = kMaxTextFileBytes);

// The first field of a one-line settings file (name, photo, advertisement host).
// An empty file is a failure.
QString ReadFirstField(const std::filesystem::path& file);

// The lines of a file, each without its line end and without leading and trailing spaces.
// A line break after the last line adds no empty line.
QStringList ReadTrimmedLines(const std::filesystem::path& file);
// The same, handing each line to `append` as it is read: the lines before a damaged one stay
// appended when the Failure naming that line is thrown.
void ReadTrimmedLines(const std::filesystem::path& file, const std::function<void(const QString&)>& append);
// The same for bytes already read.
QStringList SplitTrimmedLines(const std::string& bytes);

// Writes each line followed by CR LF, crash-safely: the text goes to a temporary file in the same
// folder, every write is checked, the data reaches the disk, then it replaces the file at once.
// Any failure (a character GBK cannot hold, a full disk, a missing folder) throws Failure and
// leaves the old file exactly as it was.
void WriteLinesSafely(const std::filesystem::path& file, const QStringList& lines);

// The same for raw bytes.
void WriteFileSafely(const std::filesystem::path& file, const std::string& bytes);

}  // namespace kiwaro::text
