/*
 * Keeps every per-grade constant in one table built on the first call to All(), and looks grades
 * up by number or by exact display name. Both lookups return pointers into that static array, so
 * the pointers stay valid for the whole run.
 */
#include "catalogue/grades.h"

namespace kiwaro {

const std::array<Grade, 6>& GradeTable::All() {
    // ByNumber indexes this array by number - 1, so entry k must hold grade k + 1.
    static const std::array<Grade, 6> grades{{
        {1, "一年级识字", "Shz01", "qmt01.ini", 126, 102, "/ad01.htm", "小朋友使用Kiwaro（一年级）", "QMT01", "hz1",
         "QMT01.hz1", "SaveShz01", 101, 449, 349},
        {2, "二年级识字", "Shz02", "qmt02.ini", 127, 103, "/ad02.htm", "小朋友使用Kiwaro（二年级）", "QMT02", "hz2",
         "QMT02.hz2", "SaveShz02", 101, 729, 629},
        {3, "三年级识字", "Shz03", "qmt03.ini", 128, 104, "/ad03.htm", "小朋友使用Kiwaro（三年级）", "QMT03", "hz3",
         "QMT03.hz3", "SaveShz03", 101, 675, 575},
        {4, "四年级识字", "Shz04", "qmt04.ini", 129, 104, "/ad04.htm", "小朋友使用Kiwaro（四年级）", "QMT04", "hz4",
         "QMT04.hz4", "SaveShz04", 101, 456, 356},
        {5, "五年级识字", "Shz05", "qmt05.ini", 130, 104, "/ad05.htm", "小朋友使用Kiwaro（五年级）", "QMT05", "hz5",
         "QMT05.hz5", "SaveShz05", 101, 490, 390},
        {6, "六年级识字", "Shz06", "qmt06.ini", 131, 104, "/ad06.htm", "小朋友使用Kiwaro（六年级）", "QMT06", "hz6",
         "QMT06.hz6", "SaveShz06", 101, 434, 334},
    }};
    return grades;
}

QString Grade::WindowCaption() const { return QStringLiteral("Kiwaro→") + DisplayName(); }

const Grade* GradeTable::ByNumber(int number) {
    if (number < 1 || number > 6) return nullptr;
    // For example, number 3 gives index 2, the third entry.
    return &All()[static_cast<std::size_t>(number - 1)];
}

const Grade* GradeTable::ByDisplayName(const QString& name) {
    for (const Grade& g : All()) {
        // Each UTF-8 name is converted before the comparison, and the first match wins.
        if (g.DisplayName() == name) return &g;
    }
    return nullptr;
}

}  // namespace kiwaro
