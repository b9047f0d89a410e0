#include "platform/text/textfile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/failure/failure.h"
#include "platform/text/gbk.h"
#include "platform/text/safe_write.h"

namespace fs = std::filesystem;

namespace kiwaro::text {
namespace {

QString PathText(const fs::path& file) { return QString::fromStdString(file.string()); }

QString SystemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

}  // namespace

FieldReader::FieldReader(std::string bytes) : bytes_(std::move(bytes)) {}

void FieldReader::SkipSpaces() {
    while (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;
}

bool FieldReader::AtEnd() const {
    for (std::size_t i = pos_; i < bytes_.size(); ++i) {
        const char c = bytes_[i];
        if (c != ' ' && c != '\r' && c != '\n') return false;
    }
    return true;
}

std::optional<QString> FieldReader::Next() {
    SkipSpaces();
    if (pos_ >= bytes_.size()) return std::nullopt;
    const auto isLineEnd = [&](std::size_t i) {
        return bytes_[i] == '\n' || (bytes_[i] == '\r' && i + 1 < bytes_.size() && bytes_[i + 1] == '\n');
    };
    const auto consumeDelimiter = [&] {
        if (pos_ >= bytes_.size()) return;
        if (bytes_[pos_] == ',' || bytes_[pos_] == '\n') {
            ++pos_;
        } else if (bytes_[pos_] == '\r') {
            pos_ += 2;
        }
    };
    std::string field;
    if (bytes_[pos_] == '"') {
        const std::size_t close = bytes_.find('"', pos_ + 1);
        if (close == std::string::npos) {
            // No closing quote: the field runs to the end of the line.
            std::size_t end = pos_ + 1;
            while (end < bytes_.size() && !isLineEnd(end)) ++end;
            field = bytes_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end;
        } else {
            field = bytes_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !isLineEnd(pos_)) ++pos_;
        }
    } else {
        std::size_t end = pos_;
        while (end < bytes_.size() && bytes_[end] != ',' && !isLineEnd(end)) ++end;
        field = bytes_.substr(pos_, end - pos_);
        while (!field.empty() && field.back() == ' ') field.pop_back();
        pos_ = end;
    }
    consumeDelimiter();
    return FromGbk(field);
}

std::string ReadFileBytes(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        throw Failure(QStringLiteral("File not found: %1").arg(PathText(file)), ENOENT);
    }
    if (fs::is_directory(file, ec)) {
        throw Failure(QStringLiteral("Cannot read %1: it is a folder").arg(PathText(file)), EISDIR);
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw Failure(QStringLiteral("Cannot open %1: %2").arg(PathText(file), SystemError(errno)), errno);
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw Failure(QStringLiteral("Cannot read %1").arg(PathText(file)));
    }
    return bytes;
}

QString ReadFirstField(const fs::path& file) {
    FieldReader reader(ReadFileBytes(file));
    std::optional<QString> field;
    try {
        field = reader.Next();
    } catch (const Failure& f) {
        throw Failure(QStringLiteral("%1: %2").arg(PathText(file), f.description()));
    }
    if (!field) {
        throw Failure(QStringLiteral("Input past end of file: %1 is empty").arg(PathText(file)));
    }
    return *field;
}

QStringList SplitTrimmedLines(const std::string& bytes) {
    QStringList lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = bytes.size();
        std::size_t stop = end;
        if (!last && stop > start && bytes[stop - 1] == '\r') --stop;
        std::size_t a = start, b = stop;
        while (a < b && bytes[a] == ' ') ++a;
        while (b > a && bytes[b - 1] == ' ') --b;
        try {
            lines.append(FromGbk(std::string_view(bytes).substr(a, b - a)));
        } catch (const Failure& f) {
            throw Failure(QStringLiteral("line %1: %2").arg(lines.size() + 1).arg(f.description()));
        }
        start = last ? bytes.size() : end + 1;
    }
    return lines;
}

QStringList ReadTrimmedLines(const fs::path& file) {
    const std::string bytes = ReadFileBytes(file);
    try {
        return SplitTrimmedLines(bytes);
    } catch (const Failure& f) {
        throw Failure(QStringLiteral("%1, %2").arg(PathText(file), f.description()));
    }
}

void WriteLinesSafely(const fs::path& file, const QStringList& lines) {
    std::string bytes;
    for (const QString& line : lines) {
        bytes += ToGbk(line);  // fails before any file is touched
        bytes += "\r\n";
    }
    WriteFileSafely(file, bytes);
}

void WriteFileSafely(const fs::path& file, const std::string& bytes) {
    const SafeWriteResult result = WriteBytesSafely(file, bytes);
    if (result.ok()) return;
    const char* verb = result.failedStep == SafeWriteStep::kCreate    ? "Cannot create %1: %2"
                       : result.failedStep == SafeWriteStep::kReplace ? "Cannot replace %1: %2"
                                                                      : "Cannot write %1: %2";
    throw Failure(QString::fromLatin1(verb).arg(PathText(file), SystemError(result.error)), result.error);
}

}  // namespace kiwaro::text
