/*
 * Qt-facing text file helpers built on the plain file layer. Reads go through ReadRegularFile, and
 * each trouble becomes a message thrown as Failure with its errno. FieldReader splits comma- and
 * line-separated fields, and the line readers split on '\n' and trim spaces. Each field or line is
 * decoded from GBK as it is taken, so a decoding failure can name the file and line. Writes encode
 * every line before WriteBytesSafely replaces the file.
 */
#include "platform/text/textfile.h"

#include <cerrno>
#include <cstring>

#include "platform/failure/failure.h"
#include "platform/text/gbk.h"
#include "platform/text/safe_write.h"

namespace fs = std::filesystem;

namespace kiwaro::text {
namespace {

QString PathText(const fs::path& file) { return QString::fromStdString(file.string()); }

QString SystemError(int err) { return QString::fromStdString(SystemErrorText(err)); }

}  // namespace

FieldReader::FieldReader(std::string bytes) : bytes_(std::move(bytes)) {}

// Only the space character is skipped; tabs belong to the field.
void FieldReader::SkipSpaces() {
    while (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;
}

// AtEnd is true when only spaces and line-end characters remain.
bool FieldReader::AtEnd() const {
    for (std::size_t i = pos_; i < bytes_.size(); ++i) {
        const char c = bytes_[i];
        if (c != ' ' && c != '\r' && c != '\n') return false;
    }
    return true;
}

// Example: for ` "a,b" x,c\r\n` the first call returns "a,b", dropping " x" after the closing
// quote, and the second returns "c" and consumes the CRLF. A quote cannot be escaped, so the next
// quote always closes. A blank line yields an empty field, not nullopt; nullopt comes only when
// nothing but spaces is left.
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
            // Only a CRLF pair reaches here, since a lone '\r' is never treated as a line end by
            // the scans above.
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

// Every trouble but kSystem has its own message; kSystem adds the errno text.
QString ReadTroubleText(const OpenResult& result, const fs::path& file, std::uintmax_t maxBytes) {
    switch (result.trouble) {
        case OpenTrouble::kNone: return {};
        case OpenTrouble::kMissing: return QStringLiteral("找不到文件 %1").arg(PathText(file));
        case OpenTrouble::kNotOrdinary:
            return QStringLiteral("%1 不是普通文件（是文件夹、设备或管道），无法读取").arg(PathText(file));
        case OpenTrouble::kTooLarge:
            return QStringLiteral("文件 %1 太大（最多 %2 字节），可能已损坏").arg(PathText(file)).arg(maxBytes);
        case OpenTrouble::kSystem: break;
    }
    return QStringLiteral("无法读取文件 %1：%2").arg(PathText(file), SystemError(result.error));
}

std::string ReadFileBytes(const fs::path& file, std::uintmax_t maxBytes) {
    std::string bytes;
    const OpenResult result = ReadRegularFile(file, maxBytes, bytes);
    // The errno travels with the Failure so that callers can tell the causes apart.
    if (!result.ok()) throw Failure(ReadTroubleText(result, file, maxBytes), result.error);
    return bytes;
}

// A decoding failure is rethrown with the file name. A file holding only spaces counts as empty,
// but one holding just a line end yields an empty field.
QString ReadFirstField(const fs::path& file) {
    FieldReader reader(ReadFileBytes(file));
    std::optional<QString> field;
    try {
        field = reader.Next();
    } catch (const Failure& f) {
        throw Failure(QStringLiteral("文件 %1 已损坏：%2").arg(PathText(file), f.description()));
    }
    if (!field) {
        throw Failure(QStringLiteral("文件 %1 是空的").arg(PathText(file)));
    }
    return *field;
}

namespace {

// Hands each line to `append`; a line that is not GBK throws naming its number.
void EachTrimmedLine(const std::string& bytes, const std::function<void(const QString&)>& append) {
    std::size_t start = 0;
    int number = 0;
    while (start < bytes.size()) {
        ++number;
        std::size_t end = bytes.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = bytes.size();
        std::size_t stop = end;
        if (!last && stop > start && bytes[stop - 1] == '\r') --stop;
        std::size_t a = start, b = stop;
        while (a < b && bytes[a] == ' ') ++a;
        while (b > a && bytes[b - 1] == ' ') --b;
        QString line;
        try {
            line = FromGbk(std::string_view(bytes).substr(a, b - a));
        } catch (const Failure& f) {
            throw Failure(QStringLiteral("第 %1 行已损坏：%2").arg(number).arg(f.description()));
        }
        append(line);
        start = last ? bytes.size() : end + 1;
    }
}

}  // namespace

QStringList SplitTrimmedLines(const std::string& bytes) {
    QStringList lines;
    EachTrimmedLine(bytes, [&lines](const QString& line) { lines.append(line); });
    return lines;
}

void ReadTrimmedLines(const fs::path& file, const std::function<void(const QString&)>& append) {
    const std::string bytes = ReadFileBytes(file);
    try {
        EachTrimmedLine(bytes, append);
    } catch (const Failure& f) {
        // The line-numbered message from EachTrimmedLine gains the file name in front.
        throw Failure(QStringLiteral("文件 %1 %2").arg(PathText(file), f.description()));
    }
}

QStringList ReadTrimmedLines(const fs::path& file) {
    QStringList lines;
    ReadTrimmedLines(file, [&lines](const QString& line) { lines.append(line); });
    return lines;
}

// Every line, the last included, ends in CRLF.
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
    // kWrite, and any step not named here, is reported as a failed write.
    const QString verb = result.failedStep == SafeWriteStep::kCreate    ? QStringLiteral("无法在文件夹中新建文件 %1：%2")
                         : result.failedStep == SafeWriteStep::kReplace ? QStringLiteral("无法替换文件 %1：%2")
                                                                        : QStringLiteral("无法写入文件 %1：%2");
    throw Failure(verb.arg(PathText(file), SystemError(result.error)), result.error);
}

}  // namespace kiwaro::text
