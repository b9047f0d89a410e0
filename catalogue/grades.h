#pragma once
// The six grades and every constant that differs between them.
#include <QString>
#include <array>
#include <cstdint>

namespace kiwaro {

struct Grade {
    int number;                  // 1 to 6
    const char* displayName;     // menu caption and editor entry, "一年级识字"
    const char* window;          // "Shz01"
    const char* listFileName;    // "qmt01.ini"
    std::int16_t defaultListId;  // "CUSTOM" 126 to 131
    std::int16_t musicId;        // "MID" 102, 103, 104
    const char* adPage;          // "/ad01.htm"
    const char* headerLabel;     // "小朋友使用Kiwaro（一年级）"
    const char* packFile;        // "QMT01"
    const char* packClass;       // "hz1"
    const char* progId;          // "QMT01.hz1"
    const char* method;          // "SaveShz01"
    int firstMovieId;            // 101
    int lastMovieId;             // 449
    int movieCount;              // 349

    QString DisplayName() const { return QString::fromUtf8(displayName); }
    QString HeaderLabel() const { return QString::fromUtf8(headerLabel); }
    // "Kiwaro→一年级识字"
    QString WindowCaption() const;
};

class GradeTable {
public:
    static const std::array<Grade, 6>& All();
    // Grade 1 to 6; nullptr for any other number.
    static const Grade* ByNumber(int number);
    // Exact comparison with the display names, grade 1 first; nullptr when none matches.
    static const Grade* ByDisplayName(const QString& name);
};

}  // namespace kiwaro
