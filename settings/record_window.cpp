/*
 * Builds and drives the parent's learning-record window: a grade picker with its character grid
 * and counts, the per-day chart, the hardest characters, the dictation reviews due, and buttons
 * that save or print the report and the practice sheets. Load opens the record, gathers the whole
 * report into report_ and closes the record again. Every later action (choosing a grade, saving a
 * PDF, printing, making sheets) works only from report_. Each action runs its work inside
 * shell::Trap. The two file dialogs are members, so each keeps the name chosen last time.
 */
#include "settings/record_window.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QStandardPaths>

#include "child/error_box.h"
#include "content/art/art.h"
#include "lesson/review/record_reviews.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/textfile.h"
#include "sheets/sheet_set.h"
#include "shell/frame.h"
#include "shell/windows.h"

namespace kiwaro::settings {
namespace {

using shell::MakeButton;
using shell::Twips;

// Used both as the PDF's title and as the printed job's name.
const QString kTitle = QStringLiteral("Kiwaro 学习记录");

// Places in pixels of the 800 × 600 panel, turned into twips.
Twips Px(int left, int top, int width, int height) {
    // Each pixel value is scaled by kTwipsPerPixel, so the layout below can be written in panel
    // pixels while shell::Place takes twips.
    constexpr int t = shell::kTwipsPerPixel;
    return {double(left * t), double(top * t), double(width * t), double(height * t)};
}

// A review time on the family's clock: "12月20日", with the time when it is today.
QString DueText(review::LocalMs due) {
    // Both values are read as UTC, which applies no zone shift, so the date and hour shown are
    // those the values already hold. A due time today shows its hour, a later one this year its
    // month and day, and one in another year its year as well.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(due, Qt::UTC);
    const QDate today = QDateTime::fromMSecsSinceEpoch(review::LocalNow(), Qt::UTC).date();
    if (at.date() == today) return at.toString(QStringLiteral("今天 HH:mm"));
    return at.toString(at.date().year() == today.year() ? QStringLiteral("M月d日") : QStringLiteral("yyyy年M月d日"));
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
    // Falls back to the home folder when the platform names no documents folder or the one it
    // names does not exist.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Asks where a PDF file goes, suggesting `suggested` the first time; the chosen path, ".pdf"
// added when it has no suffix, or empty when the parent cancels.
QString AskPdfFile(shell::CommonDialog& dialog, const QString& suggested) {
    dialog.Filter = QStringLiteral("PDF文件|*.pdf|所有文件|*.*");
    dialog.InitDir = DocumentsFolder();
    // The suggestion applies only while the dialog holds no name, so after a first save the dialog
    // offers the name chosen last.
    if (dialog.FileName.isEmpty()) dialog.FileName = suggested;
    if (!dialog.ShowSave() || dialog.FileName.isEmpty()) return {};
    // Example: "记录" becomes "记录.pdf", while "记录.txt" is kept as typed.
    if (QFileInfo(dialog.FileName).suffix().isEmpty()) dialog.FileName += QStringLiteral(".pdf");
    return dialog.FileName;
}

void TellSaved() {
    CurrentDialogs().MessageBox(QStringLiteral("成功保存！"), QStringLiteral("保存对话框"), kStyleOk | kIconInformation);
}

// The choices of sheetChoice, in the order of sheets::SheetChoice.
const QString kSheetChoices[] = {QStringLiteral("本年级的字"), QStringLiteral("学习中的字"),
                                 QStringLiteral("最难写的%1个字").arg(kHardestShown)};

}  // namespace

RecordWindow::RecordWindow() : shell::Window(QStringLiteral("Kiwaro→学习记录"), art::Picture(art::kMenuBackground)) {
    // Every control below is a child of the window's picture panel.
    QWidget& pic = Pic();
    auto* banner = new QLabel(&pic);
    banner->setPixmap(art::Pixmap(art::kTitleBanner));
    shell::Place(*banner, {2280, 0, 7500, 1125});

    grades_ = new shell::ComboBox(&pic);
    grades_->setObjectName(QStringLiteral("grades"));
    grades_->setCursor(shell::HandCursor());
    shell::Place(*grades_, Px(15, 82, 113, 20));
    // Items are added in GradeTable order, the same order GatherReport fills report_.grades in, so
    // a list index is also an index into report_.grades.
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
        // adjustSize shrinks each key to its text, and the next key starts 8 pixels after it, so
        // the keys pack from left to right whatever their text widths.
        key->adjustSize();
        left += key->width() + 8;
    }

    // The heading text also becomes the chart's accessible name and tooltip.
    const QString perDay = QStringLiteral("最近%1天每天写的字").arg(kChartDays);
    MakeLabel(pic, Px(500, 106, 285, 16), perDay);
    chart_ = new DayChart(&pic, perDay);
    shell::Place(*chart_, Px(500, 124, 285, 170));
    const QString hardest = QStringLiteral("最难写的%1个字").arg(kHardestShown);
    MakeLabel(pic, Px(500, 302, 285, 16), hardest);
    hardest_ = new HardestList(&pic, hardest);
    shell::Place(*hardest_, Px(500, 320, 285, 130));

    // The dictation's reviews, under the hardest characters.
    dueToday_ = MakeLabel(pic, Px(500, 460, 285, 16), QString());
    dueToday_->setObjectName(QStringLiteral("dueToday"));

    // The practice sheets, in the row at the bottom left: which characters, then paper or a file.
    // A drop-down list is named by the entry it shows (its caption), and labelled by its buddy.
    auto* sheetsLabel = MakeLabel(pic, Px(15, 549, 34, 16), QStringLiteral("字帖"));
    sheetChoice_ = new shell::ComboBox(&pic);
    sheetChoice_->setObjectName(QStringLiteral("sheetChoice"));
    sheetChoice_->setCursor(shell::HandCursor());
    sheetsLabel->setBuddy(sheetChoice_);
    shell::Place(*sheetChoice_, Px(52, 547, 132, 21));
    for (const QString& choice : kSheetChoices) sheetChoice_->AddItem(choice);
    // The first choice, the grade's characters, is shown from the start.
    sheetChoice_->SetListIndex(0);
    auto* printSheetsButton = MakeButton(pic, "printSheetsButton", QStringLiteral("打印字帖"), Px(192, 545, 90, 25));
    printSheetsButton->onClick = [this] { PrintSheets(); };
    auto* saveSheetsButton = MakeButton(pic, "saveSheetsButton", QStringLiteral("保存字帖PDF"), Px(290, 545, 110, 25));
    saveSheetsButton->onClick = [this] { SaveSheets(); };

    auto* pdfButton = MakeButton(pic, "pdfButton", QStringLiteral("保存PDF"), Px(505, 545, 76, 25));
    pdfButton->onClick = [this] { SavePdf(); };
    auto* printButton = MakeButton(pic, "printButton", QStringLiteral("打印"), Px(590, 545, 76, 25));
    printButton->onClick = [this] { Print(); };
    auto* returnButton = MakeButton(pic, "returnButton", QStringLiteral("返 回"), Px(675, 545, 76, 25));
    returnButton->onClick = [this] { Return(); };

    // Tab moves through the grade picker, then the sheet controls, then the report buttons from
    // left to right.
    SetFocusOrder({&pic, grades_, sheetChoice_, printSheetsButton, saveSheetsButton, pdfButton, printButton, returnButton});
}

void RecordWindow::Load() {
    // When Trap reports that centring or skinning the panel failed, nothing is read from the
    // record and the window stays empty.
    if (!shell::Trap([this] {
            shell::CentrePanel(*this);
            shell::ApplySkin(*this);
        })) {
        return;
    }
    // Only read here: the record goes again once the report is gathered.
    {
        // Built with no path, so it opens ProgramFile; its destructor at the end of this block
        // waits until any pending writes are done.
        record::Record record;
        report_ = GatherReport(record);
        const review::LocalMs now = review::LocalNow();
        const review::NextReviews reviews = review::ScheduleOf(record.Attempts(), now);
        std::unordered_map<QString, QString> notes;
        // A review whose time has come or passed reads 该听写复习了; a later one names its day, with the
        // hour when it falls today.
        for (const auto& [character, due] : reviews.due) {
            notes.emplace(character, due <= now ? QStringLiteral("该听写复习了")
                                                : QStringLiteral("下次听写复习：%1").arg(DueText(due)));
        }
        grid_->SetNotes(std::move(notes));
        dueToday_->SetCaption(QStringLiteral("今天要听写复习 %1 个字").arg(reviews.dueToday));
        // Problems opening the record are shown first, then the list troubles, each in a box of
        // its own.
        const QString problem = record.TakeProblem();
        if (!problem.isEmpty()) child::ShowErrorBox(problem);
    }
    if (!report_.trouble.isEmpty()) child::ShowErrorBox(report_.trouble);
    chart_->Show(report_.days);
    hardest_->Show(report_.hardest);
    // Set only after report_ is gathered, since ChooseGrade reads the chosen index against
    // report_.grades.
    grades_->SetListIndex(0);
}

void RecordWindow::ChooseGrade() {
    const int index = grades_->ListIndex();
    // An index outside the gathered grades, such as -1 when nothing is chosen, leaves the grid and
    // the counts as they were.
    if (index < 0 || index >= int(report_.grades.size())) return;
    const GradeProgress& grade = report_.grades[std::size_t(index)];
    grid_->Show(grade.characters, grade.states);
    counts_->SetCaption(CountsText(grade));
}

void RecordWindow::SavePdf() {
    // The suggested name carries the report's date in year-month-day form.
    const QString file = AskPdfFile(pdfDialog_, QStringLiteral("学习记录-%1.pdf").arg(report_.date.toString(QStringLiteral("yyyy-MM-dd"))));
    if (file.isEmpty()) return;
    shell::Trap([this, &file] {
        // Made in memory first: a full disk or a closed folder leaves any older file as it was.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        {
            // The inner scope ends the writer before bytes is used, so the PDF held in memory is
            // complete when it is written out.
            QPdfWriter writer(&buffer);
            writer.setTitle(kTitle);
            writer.setCreator(QStringLiteral("Kiwaro"));
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
            writer.setResolution(300);
            PaintReport(report_, writer);
        }
        text::WriteFileSafely(file.toStdString(), bytes.toStdString());
        TellSaved();
    });
}

void RecordWindow::Print() {
    shell::Trap([this] {
        // HighResolution has the printer paint at its full device resolution.
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(kTitle);
        // A cancelled print dialog returns without painting anything.
        if (!CurrentDialogs().PrintDialog(printer)) return;
        PaintReport(report_, printer);
    });
}

std::vector<sheets::SheetCharacter> RecordWindow::SheetCharacters() const {
    const int index = grades_->ListIndex();
    // An out-of-range grade index gives an empty list, so nothing is read past the end of
    // report_.grades.
    const QStringList grade = index >= 0 && index < int(report_.grades.size()) ? report_.grades[std::size_t(index)].characters : QStringList();
    QStringList hardest;
    for (const record::Hard& hard : report_.hardest) hardest << hard.character;
    // Looks a character up in report_.standings; a character never written is not counted as
    // learning.
    const auto learning = [this](const QString& character) {
        const auto it = report_.standings.find(character);
        return it != report_.standings.end() && it->second.state == record::State::Learning;
    };
    // When nothing is chosen (index -1), this falls back to the first choice, the grade's
    // characters.
    const auto choice = static_cast<sheets::SheetChoice>(std::max(0, sheetChoice_->ListIndex()));
    return sheets::SheetCharactersOf(sheets::ChooseCharacters(choice, grade, learning, hardest));
}

void RecordWindow::SaveSheets() {
    // No characters to print: nothing to save, and nothing said.
    const std::vector<sheets::SheetCharacter> characters = SheetCharacters();
    if (characters.empty()) return;
    const QString file = AskPdfFile(sheetsDialog_, QStringLiteral("字帖-%1.pdf").arg(report_.date.toString(QStringLiteral("yyyy-MM-dd"))));
    if (file.isEmpty()) return;
    shell::Trap([this, &file, &characters] {
        sheets::SaveSheetsPdf(file.toStdString(), {report_.childName, report_.date}, characters);
        TellSaved();
    });
}

void RecordWindow::PrintSheets() {
    const std::vector<sheets::SheetCharacter> characters = SheetCharacters();
    // Checked before the print dialog opens, so the parent is never asked to print an empty set.
    if (characters.empty()) return;
    shell::Trap([this, &characters] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(QStringLiteral("Kiwaro 字帖"));
        if (!CurrentDialogs().PrintDialog(printer)) return;
        sheets::PaintSheets(printer, {report_.childName, report_.date}, characters);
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
