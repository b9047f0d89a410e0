/*
 * Reads and writes each grade's list file in the config folder of the application folder. The
 * lesson reader pulls id and character field pairs, while the editor works with trimmed lines.
 * Read failures get advice to restore the default list, which copies the grade's CUSTOM resource
 * over the file.
 */
#include "catalogue/lists.h"

#include "child/child.h"
#include "platform/failure/failure.h"
#include "platform/text/textfile.h"

namespace kiwaro {

// This follows child::ApplicationFolder, so overriding that folder moves every list file.
std::filesystem::path ListFilePath(const Grade& grade) {
    return child::ApplicationFolder() / "config" / grade.listFileName;
}

namespace {

const QString kRestoreAdvice = QStringLiteral("请在设置里恢复这个年级的默认列表");

QString Shown(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A list failure with what a parent can do about it.
Failure WithAdvice(const Failure& f) { return Failure(QStringLiteral("%1。%2").arg(f.description(), kRestoreAdvice), f.code()); }

}  // namespace

void ReadLessonList(const Grade& grade, const std::function<void(const QString&, const QString&)>& append) {
    const auto path = ListFilePath(grade);
    std::string bytes;
    try {
        bytes = text::ReadFileBytes(path);
    } catch (const Failure& f) {
        // A missing or unreadable file gets the advice but no record number.
        throw WithAdvice(f);
    }
    text::FieldReader reader(std::move(bytes));
    // The count is 1-based and bumped before reading, so a failure names the record being read;
    // for example, a third id without a character reports record 3.
    int record = 0;
    try {
        while (!reader.AtEnd()) {
            ++record;
            const auto id = reader.Next();
            const auto character = reader.Next();
            if (!id || !character) throw Failure(QStringLiteral("最后一条记录没有汉字"));
            // Records are appended as they are read, so earlier ones remain when a later one
            // throws.
            append(*character, *id);
        }
    } catch (const Failure& f) {
        // The inner description is nested and the advice is added once, keeping the original code.
        throw WithAdvice(Failure(QStringLiteral("列表文件 %1 第 %2 条记录已损坏：%3").arg(Shown(path)).arg(record).arg(f.description()),
                                 f.code()));
    }
}

QStringList ReadListLines(const Grade& grade) { return ReadListLines(ListFilePath(grade)); }

QStringList ReadListLines(const std::filesystem::path& file) {
    QStringList lines;
    ReadListLines(file, [&lines](const QString& line) { lines.append(line); });
    return lines;
}

void ReadListLines(const std::filesystem::path& file, const std::function<void(const QString&)>& append) {
    try {
        text::ReadTrimmedLines(file, append);
    } catch (const Failure& f) {
        throw WithAdvice(f);
    }
}

void WriteListLines(const std::filesystem::path& file, const QStringList& items) {
    text::WriteLinesSafely(file, items);
}

void RestoreDefaultList(const Grade& grade) {
    const auto path = ListFilePath(grade);
    const std::int32_t code = child::WriteResourceToFile(grade.defaultListId, "CUSTOM", path);
    // Zero means the file was written, a negative code means the resource is missing, and a
    // positive code is turned into system error text.
    if (code == 0) return;
    if (code < 0) {
        throw Failure(QStringLiteral("无法恢复默认列表 %1：程序里缺少这个年级的默认列表，请重新安装程序").arg(Shown(path)), code);
    }
    throw Failure(QStringLiteral("无法恢复默认列表 %1：%2。原来的列表没有改动")
                      .arg(Shown(path), QString::fromStdString(text::SystemErrorText(code))),
                  code);
}

}  // namespace kiwaro
