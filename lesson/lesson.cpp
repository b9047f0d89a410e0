/*
 * Registers one lesson window per grade under the grade's window name; each factory builds a new
 * LessonWindow for that grade.
 */
#include "lesson/lesson.h"

#include "catalogue/grades.h"
#include "lesson/lesson_window.h"
#include "shell/windows.h"

namespace kiwaro::lesson {

void RegisterLessonWindows() {
    for (const Grade& grade : GradeTable::All()) {
        shell::RegisterWindow(QString::fromLatin1(grade.window),
                              [&grade] { return std::make_unique<LessonWindow>(grade); });
    }
}

}  // namespace kiwaro::lesson
