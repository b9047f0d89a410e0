#include "catalogue/lists.h"

#include "child/child.h"
#include "platform/failure/failure.h"
#include "platform/text/textfile.h"

namespace kiwaro {

std::filesystem::path ListFilePath(const Grade& grade) {
    return child::ApplicationFolder() / "config" / grade.listFileName;
}

void ReadLessonList(const Grade& grade, const std::function<void(const QString&, const QString&)>& append) {
    const auto path = ListFilePath(grade);
    text::FieldReader reader(text::ReadFileBytes(path));
    try {
        while (!reader.AtEnd()) {
            const auto id = reader.Next();
            const auto character = reader.Next();
            if (!id || !character) {
                throw Failure(QStringLiteral("Input past end of file: the last record has no character"));
            }
            append(*character, *id);
        }
    } catch (const Failure& f) {
        throw Failure(QStringLiteral("%1: %2").arg(QString::fromStdString(path.string()), f.description()), f.code());
    }
}

QStringList ReadListLines(const Grade& grade) { return ReadListLines(ListFilePath(grade)); }

QStringList ReadListLines(const std::filesystem::path& file) { return text::ReadTrimmedLines(file); }

void WriteListLines(const std::filesystem::path& file, const QStringList& items) {
    text::WriteLinesSafely(file, items);
}

void RestoreDefaultList(const Grade& grade) {
    child::WriteResourceToFile(grade.defaultListId, "CUSTOM", ListFilePath(grade));
}

}  // namespace kiwaro
