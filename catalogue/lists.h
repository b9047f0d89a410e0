#pragma once
// The character list files: config/qmt0N.ini, GBK, one "id,character" record a line.
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>

#include "catalogue/grades.h"

namespace kiwaro {

// The application folder, "config", the grade's list file name.
std::filesystem::path ListFilePath(const Grade& grade);

// The lesson window's reader: for each record in file order, `append(character, idText)`.
// Records read before a failure stay appended. Throws Failure when the file is missing or
// unreadable, or when it ends after an id with no character.
void ReadLessonList(const Grade& grade, const std::function<void(const QString& character, const QString& id)>& append);

// The editor's line reading: each line without leading and trailing spaces.
QStringList ReadListLines(const Grade& grade);
QStringList ReadListLines(const std::filesystem::path& file);
// The same line by line: the lines before a damaged one stay appended when the Failure naming
// that line is thrown.
void ReadListLines(const std::filesystem::path& file, const std::function<void(const QString&)>& append);

// The editor's line writing: every item and a line break, the last one included; crash-safe.
void WriteListLines(const std::filesystem::path& file, const QStringList& items);

// Writes the grade's default list resource over its list file, crash-safely. Throws Failure when
// it could not: the old file then stays as it was.
void RestoreDefaultList(const Grade& grade);

}  // namespace kiwaro
