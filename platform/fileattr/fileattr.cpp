#include "platform/fileattr/fileattr.h"

#include <string>

#include "platform/failure/failure.h"
#include "platform/text/regular_file.h"
#include "platform/text/safe_write.h"

namespace fs = std::filesystem;

namespace kiwaro::fileattr {
namespace {

// Far above any real list of hidden names.
constexpr std::uintmax_t kMaxHiddenListBytes = 1024 * 1024;

fs::path HiddenList(const fs::path& file) { return file.parent_path() / ".hidden"; }

QString Shown(const fs::path& file) { return QString::fromStdString(file.string()); }

// The list's bytes; a list that is missing, not an ordinary file or too large counts as empty.
std::string HiddenListBytes(const fs::path& file) {
    std::string bytes;
    text::ReadRegularFile(HiddenList(file), kMaxHiddenListBytes, bytes);
    return bytes;
}

bool Listed(const fs::path& file) {
    const std::string bytes = HiddenListBytes(file);
    const std::string name = file.filename().string();
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string_view line(bytes.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == name) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool IsHidden(const fs::path& file) {
    const std::string name = file.filename().string();
    return (!name.empty() && name.front() == '.') || Listed(file);
}

bool SetHidden(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        throw Failure(QStringLiteral("找不到文件 %1，无法把它设为隐藏").arg(Shown(file)));
    }
    if (IsHidden(file)) return true;
    // The list is written anew and renamed into place: a link named ".hidden" is replaced, never
    // appended to through. A list that is no ordinary file is left as it is.
    std::string bytes;
    const text::OpenResult read = text::ReadRegularFile(HiddenList(file), kMaxHiddenListBytes, bytes);
    if (!read.ok() && read.trouble != text::OpenTrouble::kMissing) return false;
    // A list written by hand may end without a line break: the name goes on a line of its own.
    if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
    bytes += file.filename().string();
    bytes += '\n';
    return text::WriteBytesSafely(HiddenList(file), bytes, text::Durability::kScratch).ok();
}

bool IsOrdinaryFile(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec) && !IsHidden(file);
}

}  // namespace kiwaro::fileattr
