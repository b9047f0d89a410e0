#pragma once
// The parent's view of the learning record, "Kiwaro→学习记录", opened from the settings window
// and leading back to it: a grade's characters coloured by state with a legend and counts, the
// characters written per day over 30 days, the hardest characters, and the report as a PDF file
// or on paper.
#include <memory>

#include "settings/record_report.h"
#include "settings/record_widgets.h"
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

    const ProgressReport& report() const { return report_; }
    shell::ComboBox& grades() { return *grades_; }
    shell::Label& counts() { return *counts_; }
    CharacterGrid& grid() { return *grid_; }
    DayChart& chart() { return *chart_; }
    HardestList& hardest() { return *hardest_; }

private:
    ProgressReport report_;
    shell::ComboBox* grades_;
    shell::Label* counts_;
    CharacterGrid* grid_;
    DayChart* chart_;
    HardestList* hardest_;
    shell::CommonDialog pdfDialog_;
};

}  // namespace kiwaro::settings
