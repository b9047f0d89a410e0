#include "settings/record_window.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QStandardPaths>

#include "child/error_box.h"
#include "content/art/art.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/textfile.h"
#include "settings/buttons.h"
#include "shell/frame.h"
#include "shell/windows.h"

namespace kiwaro::settings {
namespace {

using shell::Twips;

const QString kTitle = QStringLiteral("Kiwaro 学习记录");

// Places in pixels of the 800 × 600 panel, turned into twips.
Twips Px(int left, int top, int width, int height) {
    constexpr int t = shell::kTwipsPerPixel;
    return {double(left * t), double(top * t), double(width * t), double(height * t)};
}

shell::Label* MakeLabel(QWidget& panel, const Twips& place, const QString& caption) {
    auto* label = new shell::Label(&panel);
    shell::Place(*label, place);
    label->setFont(shell::ProgramFont(QStringLiteral("宋体"), 10.5, true));
    label->SetCaption(caption);
    return label;
}

QString DocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

}  // namespace

RecordWindow::RecordWindow() : shell::Window(QStringLiteral("Kiwaro→学习记录"), art::Picture(art::kMenuBackground)) {
    QWidget& pic = Pic();
    auto* banner = new QLabel(&pic);
    banner->setPixmap(art::Pixmap(art::kTitleBanner));
    shell::Place(*banner, {2280, 0, 7500, 1125});

    grades_ = new shell::ComboBox(&pic);
    grades_->setObjectName(QStringLiteral("grades"));
    grades_->setCursor(shell::HandCursor());
    shell::Place(*grades_, Px(15, 82, 113, 20));
    for (const Grade& grade : GradeTable::All()) grades_->AddItem(grade.DisplayName());
    grades_->onClick = [this] { ChooseGrade(); };
    counts_ = MakeLabel(pic, Px(140, 85, 340, 16), QString());
    counts_->setObjectName(QStringLiteral("counts"));

    MakeLabel(pic, Px(15, 106, 60, 16), QStringLiteral("字表"));
    grid_ = new CharacterGrid(&pic, QStringLiteral("字表"));
    shell::Place(*grid_, Px(15, 124, 470, 386));
    // The legend: each state's name on its colour.
    int left = 15;
    for (const record::State state : {record::State::CanWrite, record::State::Learning, record::State::NeverWritten}) {
        // A plain label on its colour: the program's labels are all transparent.
        auto* key = new QLabel(record::StateName(state), &pic);
        key->setFont(shell::ProgramFont(QStringLiteral("宋体"), 10.5, true));
        key->setStyleSheet(QStringLiteral("background-color: %1; color: black; padding: 1px 8px; border-radius: 3px;")
                               .arg(StateColour(state).name()));
        shell::Place(*key, Px(left, 516, 60, 18));
        key->adjustSize();
        left += key->width() + 8;
    }

    const QString perDay = QStringLiteral("最近%1天每天写的字").arg(kChartDays);
    MakeLabel(pic, Px(500, 106, 285, 16), perDay);
    chart_ = new DayChart(&pic, perDay);
    shell::Place(*chart_, Px(500, 124, 285, 170));
    const QString hardest = QStringLiteral("最难写的%1个字").arg(kHardestShown);
    MakeLabel(pic, Px(500, 302, 285, 16), hardest);
    hardest_ = new HardestList(&pic, hardest);
    shell::Place(*hardest_, Px(500, 320, 285, 130));

    // The row at the bottom left, beside the legend's line, is kept free for more buttons.
    auto* pdfButton = MakeButton(pic, "pdfButton", QStringLiteral("保存PDF"), Px(505, 545, 76, 25));
    pdfButton->onClick = [this] { SavePdf(); };
    auto* printButton = MakeButton(pic, "printButton", QStringLiteral("打印"), Px(590, 545, 76, 25));
    printButton->onClick = [this] { Print(); };
    auto* returnButton = MakeButton(pic, "returnButton", QStringLiteral("返 回"), Px(675, 545, 76, 25));
    returnButton->onClick = [this] { Return(); };

    SetFocusOrder({&pic, grades_, pdfButton, printButton, returnButton});
}

void RecordWindow::Load() {
    if (!shell::Trap([this] {
            shell::CentrePanel(*this);
            shell::ApplySkin(*this);
        })) {
        return;
    }
    // Only read here: the record goes again once the report is gathered.
    {
        record::Record record;
        report_ = GatherReport(record);
        const QString problem = record.TakeProblem();
        if (!problem.isEmpty()) child::ShowErrorBox(problem);
    }
    if (!report_.trouble.isEmpty()) child::ShowErrorBox(report_.trouble);
    chart_->Show(report_.days);
    hardest_->Show(report_.hardest);
    grades_->SetListIndex(0);
}

void RecordWindow::ChooseGrade() {
    const int index = grades_->ListIndex();
    if (index < 0 || index >= int(report_.grades.size())) return;
    const GradeProgress& grade = report_.grades[std::size_t(index)];
    grid_->Show(grade.characters, grade.states);
    counts_->SetCaption(CountsText(grade));
}

void RecordWindow::SavePdf() {
    pdfDialog_.Filter = QStringLiteral("PDF文件|*.pdf|所有文件|*.*");
    pdfDialog_.InitDir = DocumentsFolder();
    if (pdfDialog_.FileName.isEmpty()) {
        pdfDialog_.FileName = QStringLiteral("学习记录-%1.pdf").arg(report_.date.toString(QStringLiteral("yyyy-MM-dd")));
    }
    if (!pdfDialog_.ShowSave() || pdfDialog_.FileName.isEmpty()) return;
    if (QFileInfo(pdfDialog_.FileName).suffix().isEmpty()) pdfDialog_.FileName += QStringLiteral(".pdf");
    shell::Trap([this] {
        // Made in memory first: a full disk or a closed folder leaves any older file as it was.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setTitle(kTitle);
            writer.setCreator(QStringLiteral("Kiwaro"));
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
            writer.setResolution(300);
            PaintReport(report_, writer);
        }
        text::WriteFileSafely(pdfDialog_.FileName.toStdString(), bytes.toStdString());
        CurrentDialogs().MessageBox(QStringLiteral("成功保存！"), QStringLiteral("保存对话框"), kStyleOk | kIconInformation);
    });
}

void RecordWindow::Print() {
    shell::Trap([this] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(kTitle);
        if (!CurrentDialogs().PrintDialog(printer)) return;
        PaintReport(report_, printer);
    });
}

void RecordWindow::Return() {
    // Back where the parent came from; without it the window stays.
    shell::Trap([this] {
        shell::ShowWindow(QStringLiteral("Setting"));
        shell::UnloadWindow(Name());
    });
}

}  // namespace kiwaro::settings
