#pragma once
// What the parent's view of the learning record shows, gathered once when it opens: each grade's
// characters with their states and counts, the last 30 days, the hardest characters. The same
// report is painted onto PDF pages and printer pages.
#include <QDate>
#include <QStringList>

#include <unordered_map>
#include <vector>

#include "catalogue/grades.h"
#include "record/record.h"

class QPagedPaintDevice;

namespace kiwaro::settings {

struct GradeProgress {
    const Grade* grade = nullptr;
    QStringList characters;              // the grade's list in order, each character once
    std::vector<record::State> states;   // the state of each of them
    int canWrite = 0, learning = 0, never = 0;
    int thisWeek = 0;                    // of them, written since Monday
};

struct ProgressReport {
    QString childName;
    QDate date;
    std::vector<GradeProgress> grades;    // grade 1 first
    std::vector<record::DayCount> days;   // the last 30 days, today last
    std::vector<record::Hard> hardest;    // at most 20
    std::unordered_map<QString, record::Standing> standings;  // every character written
    QString trouble;                      // lists that could not be read, for the error box
};

inline constexpr int kChartDays = 30;
inline constexpr int kHardestShown = 20;

ProgressReport GatherReport(record::Record& record);

// "会写 3 个，学习中 2 个，没写过 344 个，本周写过 4 个"
QString CountsText(const GradeProgress& grade);

// Title, the child's name and the date, each grade's counts, the hardest characters and every
// character written with its state, as text (searchable), page after page.
void PaintReport(const ProgressReport& report, QPagedPaintDevice& device);

}  // namespace kiwaro::settings
