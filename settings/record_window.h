#pragma once
// The parent's view of the learning record, "Kiwaro→学习记录", opened from the settings window
// and leading back to it: a grade's characters coloured by state with a legend and counts, the
// characters written per day over 30 days, the hardest characters, and the report as a PDF file
// or on paper; and practice sheets (字帖) of the characters the parent chooses.
#include <memory>

#include "settings/record_report.h"
#include "settings/record_widgets.h"
#include "sheets/practice_sheet.h"
#include "shell/toolkit/controls.h"
#include "shell/window.h"

namespace kiwaro::settings {

class RecordWindow : public shell::Window {
public:
    RecordWindow();
    void Load() override;

    void ChooseGrade();
    void SavePdf();
    void Print();
    void Return();
    // The practice sheets of the characters chosen in sheetChoice.
    void SaveSheets();
    void PrintSheets();

    const ProgressReport& report() const { return report_; }
    shell::ComboBox& grades() { return *grades_; }
    shell::Label& counts() { return *counts_; }
    // "今天要复习 N 个字": characters written from memory whose review falls due today.
    shell::Label& dueToday() { return *dueToday_; }
    CharacterGrid& grid() { return *grid_; }
    DayChart& chart() { return *chart_; }
    HardestList& hardest() { return *hardest_; }
    shell::ComboBox& sheetChoice() { return *sheetChoice_; }

private:
    ProgressReport report_;
    shell::ComboBox* grades_;
    shell::Label* counts_;
    shell::Label* dueToday_;
    CharacterGrid* grid_;
    DayChart* chart_;
    HardestList* hardest_;
    shell::CommonDialog pdfDialog_;
    shell::ComboBox* sheetChoice_;
    shell::CommonDialog sheetsDialog_;

    std::vector<sheets::SheetCharacter> SheetCharacters() const;
};

}  // namespace kiwaro::settings
