#include "platform/fileattr/fileattr.h"

#include <fstream>
#include <string>

#include "platform/failure/failure.h"

namespace fs = std::filesystem;

namespace kiwaro::fileattr {
namespace {

fs::path HiddenList(const fs::path& file) { return file.parent_path() / ".hidden"; }

bool Listed(const fs::path& file) {
    std::ifstream in(HiddenList(file));
    const std::string name = file.filename().string();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == name) return true;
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
        throw Failure(QStringLiteral("File not found: %1").arg(QString::fromStdString(file.string())));
    }
    if (IsHidden(file)) return true;
    // A list written by hand may end without a line break: the name goes on a line of its own.
    bool needsBreak = false;
    if (std::ifstream in(HiddenList(file), std::ios::binary); in && in.seekg(-1, std::ios::end)) {
        needsBreak = in.get() != '\n';
    }
    std::ofstream out(HiddenList(file), std::ios::app | std::ios::binary);
    if (needsBreak) out << '\n';
    out << file.filename().string() << '\n';
    out.flush();
    return static_cast<bool>(out);
}

bool IsOrdinaryFile(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec) && !IsHidden(file);
}

}  // namespace kiwaro::fileattr
