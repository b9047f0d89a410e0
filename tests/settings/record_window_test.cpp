// The parent's view of the learning record, offscreen: opened from the settings window and back,
// the grade's grid, counts, days and hardest characters from a real record file, the report as a
// PDF file and through the print dialog, and a damaged record.
#include <QAccessible>
#include <QDateTime>
#include <QProcess>
#include <QTest>

#include "record/record.h"
#include "settings/record_window.h"
#include "shell/windows.h"
#include "tests/settings/settings_fixture.h"

namespace kiwaro::testing {
namespace {

namespace fs = std::filesystem;

// Returns the accessible Name, or an empty string when Qt has no accessible interface for the
// widget.
QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    return a ? a->text(QAccessible::Name) : QString();
}

// Runs pdftotext with "-" as the output, so the text arrives on standard output. It waits up to
// twenty seconds and returns whatever output was read, decoded as UTF-8.
QString PdfText(const fs::path& file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QString::fromStdString(file.string()), QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class RecordWindowTest : public SettingsTest {
protected:
    // 一 clean yesterday and today (会写); 十 with misses and a hint (学习中); 农, in grade 2's
    // list only, cleanly once.
    void Seed() {
        // Writes attempts into the same record.sqlite that the record window reads.
        record::Record r(Config("record.sqlite"));
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
        // Each attempt lasts five seconds up to at, and has one misses entry per stroke, so
        // strokes equals the size of misses. All attempts share list id 101.
        auto add = [&](const char* character, int grade, std::vector<int> misses, int hints, std::int64_t at) {
            record::Attempt a;
            a.character = QString::fromUtf8(character);
            a.grade = grade;
            a.listId = QStringLiteral("101");
            a.started = at - 5000;
            a.ended = at;
            a.strokes = int(misses.size());
            a.misses = std::move(misses);
            a.hints = hints;
            r.Add(a);
        };
        // 86400000 ms is one day, so this attempt falls yesterday and the next one today.
        add("一", 1, {0}, 0, now - 86400000);
        add("一", 1, {0}, 0, now);
        // 十 has misses 2+1 and 1+0, four misses over two attempts: 2.0 per attempt, the value
        // checked as the hardest rate.
        add("十", 1, {2, 1}, 1, now);
        add("十", 1, {1, 0}, 0, now);
        // 农 has six strokes with no misses, recorded under grade 2.
        add("农", 2, {0, 0, 0, 0, 0, 0}, 0, now);
    }
    // Shows the window so that grab() in ColourAt paints it at its real size.
    settings::RecordWindow& OpenRecord() {
        auto& w = static_cast<settings::RecordWindow&>(shell::ShowWindow(QStringLiteral("Record")));
        w.show();
        return w;
    }
    // Renders the widget into an image and reads one pixel, so a cell's state is checked by the
    // colour actually painted.
    static QColor ColourAt(QWidget& widget, QPoint at) { return widget.grab().toImage().pixelColor(at); }
};

// The settings button's caption and accessible name match. Clicking it replaces the settings
// window with the record window, and the return button reverses that without ending the program or
// showing any dialog.
TEST_F(RecordWindowTest, OpensFromTheSettingsWindowByItsButtonAndLeadsBack) {
    Open();
    shell::Button& button = Button("recordButton");
    EXPECT_EQ(button.text(), QStringLiteral("学习记录"));
    EXPECT_EQ(AccessibleName(&button), QStringLiteral("学习记录"));
    // The button stands in free space: it overlaps none of the window's controls.
    for (QWidget* other : Setting()->Pic().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Skips the button itself and hidden controls, which cannot block it.
        if (other == &button || !other->isVisible()) continue;
        EXPECT_FALSE(other->geometry().intersects(button.geometry())) << other->objectName().toStdString();
    }
    QTest::mouseClick(&button, Qt::LeftButton);
    auto* w = shell::LoadedWindow(QStringLiteral("Record"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Kiwaro→学习记录"));
    EXPECT_EQ(Setting(), nullptr) << "one window at a time";
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("returnButton")), Qt::LeftButton);
    EXPECT_NE(Setting(), nullptr);
    EXPECT_EQ(shell::LoadedWindow(QStringLiteral("Record")), nullptr);
    EXPECT_EQ(programEnds_, 0);
    EXPECT_TRUE(dialogs().shown().empty());
}

// The grade 1 counts are derived from the seed: 一 can be written and 十 is being learned, so
// never-written is the list's size minus 2. The day chart covers 30 days, with 3 characters today
// and 1 yesterday, and the hardest list holds only 十.
TEST_F(RecordWindowTest, TheGradesCharactersCountsDaysAndHardest) {
    Seed();
    settings::RecordWindow& w = OpenRecord();
    EXPECT_TRUE(dialogs().shown().empty());
    EXPECT_EQ(w.grades().Text(), QStringLiteral("一年级识字"));
    const int grade1 = int(w.report().grades[0].characters.size());
    EXPECT_EQ(w.counts().Caption(), QStringLiteral("会写 1 个，学习中 1 个，没写过 %1 个，本周写过 %2 个")
                                        .arg(grade1 - 2)
                                        .arg(2));
    struct Cell {
        const char* character;
        record::State state;
    };
    // 木 is never seeded, so it stands for the never-written colour.
    for (const Cell& c : {Cell{"一", record::State::CanWrite}, Cell{"十", record::State::Learning}, Cell{"木", record::State::NeverWritten}}) {
        const QRect cell = w.grid().CellOf(QString::fromUtf8(c.character));
        ASSERT_FALSE(cell.isEmpty()) << c.character;
        // The pixel two points inside the cell's top-left corner is compared with the state's
        // colour.
        EXPECT_EQ(ColourAt(w.grid(), cell.topLeft() + QPoint(2, 2)), settings::StateColour(c.state)) << c.character;
    }
    ASSERT_EQ(w.chart().Days().size(), 30u);
    EXPECT_EQ(w.chart().Days().back().characters, 3) << "一, 十 and 农 today";
    EXPECT_EQ(w.chart().Days()[28].characters, 1);
    ASSERT_EQ(w.hardest().Hardest().size(), 1u);
    EXPECT_EQ(w.hardest().Hardest()[0].character, QStringLiteral("十"));
    EXPECT_DOUBLE_EQ(w.hardest().Hardest()[0].MissesPerAttempt(), 2.0);

    // On the grade 2 list, 农 after a single clean attempt counts as being learned, not as written,
    // and appears in the learning colour.
    w.grades().SetListIndex(1);
    EXPECT_TRUE(w.counts().Caption().startsWith(QStringLiteral("会写 0 个，学习中 1 个，")));
    const QRect nong = w.grid().CellOf(QStringLiteral("农"));
    ASSERT_FALSE(nong.isEmpty());
    EXPECT_EQ(ColourAt(w.grid(), nong.topLeft() + QPoint(2, 2)), settings::StateColour(record::State::Learning));
}

// Each painted control is named by one of the window's label captions. The drop-down is named by
// its current text at every index, each listed button is found by its accessible name, and every
// visible direct child lies inside the window without overlapping another.
TEST_F(RecordWindowTest, EveryNewControlIsNamedAsItsCaptionAndNoneOverlaps) {
    settings::RecordWindow& w = OpenRecord();
    QStringList captions;
    for (auto* label : w.Pic().findChildren<QLabel*>()) captions << label->text();
    for (QWidget* painted : std::initializer_list<QWidget*>{&w.grid(), &w.chart(), &w.hardest()}) {
        EXPECT_TRUE(captions.contains(AccessibleName(painted))) << AccessibleName(painted).toStdString();
    }
    for (int i = 0; i < w.sheetChoice().count(); ++i) {
        w.sheetChoice().SetListIndex(i);
        EXPECT_EQ(AccessibleName(&w.sheetChoice()), w.sheetChoice().Text()) << "a drop-down list is named by what it shows";
    }
    for (const char* caption : {"保存PDF", "打印", "返 回", "打印字帖", "保存字帖PDF"}) {
        bool found = false;
        for (auto* b : w.Pic().findChildren<QPushButton*>()) found |= AccessibleName(b) == QString::fromUtf8(caption);
        EXPECT_TRUE(found) << caption;
    }
    const auto children = w.Pic().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* a : children) {
        EXPECT_TRUE(w.Pic().rect().contains(a->geometry())) << a->objectName().toStdString();
        for (QWidget* b : children) {
            // Comparing pointers visits each unordered pair once and never pairs a widget with
            // itself.
            if (a < b && a->isVisible() && b->isVisible()) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry())) << AccessibleName(a).toStdString() << " / "
                                                                      << AccessibleName(b).toStdString();
            }
        }
    }
}

TEST_F(RecordWindowTest, DictationReviewsDueTodayAndEachCharactersNextReview) {
    {
        // The record lives only in this block, so it is closed before the window opens on the same
        // file.
        record::Record r(Config("record.sqlite"));
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
        auto add = [&](const char* character, record::Place place, record::Ending ending, std::int64_t at) {
            r.Add({QString::fromUtf8(character), 1, QStringLiteral("101"), place, at - 20000, at, 1, {0}, 0, ending});
        };
        // 一 failed from memory two days ago: due. 二 clean in a lesson and from memory an hour
        // ago: due in days. 三 only written in a lesson: no review yet.
        add("一", record::Place::Dictation, record::Ending::Answered, now - 2 * 86400000);
        // 二 was written cleanly in a lesson and then from memory an hour ago, so its tooltip gives
        // a next review date instead of saying it is due.
        add("二", record::Place::Lesson, record::Ending::Finished, now - 3600000);
        add("二", record::Place::Dictation, record::Ending::Finished, now - 3500000);
        // 三 was written only in a lesson, so its tooltip is just the character and its state, with
        // no review line.
        add("三", record::Place::Lesson, record::Ending::Finished, now);
    }
    settings::RecordWindow& w = OpenRecord();
    // Only 一, which ended Answered in dictation two days ago, counts as due today.
    EXPECT_EQ(w.dueToday().Caption(), QStringLiteral("今天要听写复习 1 个字"));
    EXPECT_TRUE(w.grid().ToolTipOf(QStringLiteral("一")).contains(QStringLiteral("该听写复习了")));
    EXPECT_TRUE(w.grid().ToolTipOf(QStringLiteral("二")).contains(QStringLiteral("下次听写复习：")))
        << w.grid().ToolTipOf(QStringLiteral("二")).toStdString();
    EXPECT_EQ(w.grid().ToolTipOf(QStringLiteral("三")), QStringLiteral("三 学习中"));
}

TEST_F(RecordWindowTest, TheReportAsAPdfFileAndOnThePrinterHoldsTheCharactersAsText) {
    Seed();
    WriteGbk(Config("name.ini"), QStringLiteral("小明\r\n"));
    settings::RecordWindow& w = OpenRecord();
    // Queued without an extension; the saved report is read below at this path plus ".pdf".
    const fs::path chosen = app() / "report";
    dialogs().QueueFile(QString::fromStdString(chosen.string()));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("pdfButton")), Qt::LeftButton);
    ASSERT_EQ(dialogs().shown().size(), 2u);
    EXPECT_EQ(dialogs().shown()[0].kind, ShownBox::Kind::File);
    // The save dialog proposes a name starting with 学习记录-.
    EXPECT_TRUE(dialogs().shown()[0].request.fileName.startsWith(QStringLiteral("学习记录-")));
    EXPECT_EQ(dialogs().shown()[1].text, QStringLiteral("成功保存！"));
    const fs::path printed = app() / "printed.pdf";
    dialogs().QueuePrint(QString::fromStdString(printed.string()));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("printButton")), Qt::LeftButton);

    for (const fs::path& file : {fs::path(chosen.string() + ".pdf"), printed}) {
        SCOPED_TRACE(file.string());
        const QString text = PdfText(file);
        // Both PDFs must carry the title, the name read from name.ini, both grades with their
        // states, the hardest character with its rate and today's date, as extractable text.
        for (const QString& wanted : {QStringLiteral("Kiwaro 学习记录"), QStringLiteral("小明"), QStringLiteral("一年级"),
                                      QStringLiteral("会写：一"), QStringLiteral("学习中：十"), QStringLiteral("二年级"),
                                      QStringLiteral("学习中：农"), QStringLiteral("十 2.0"),
                                      QDate::currentDate().toString(QStringLiteral("yyyy年M月d日"))}) {
            EXPECT_TRUE(text.contains(wanted)) << wanted.toStdString() << "\n" << text.toStdString();
        }
    }

    // Cancelled, both write nothing and say nothing.
    dialogs().ClearLog();
    // Deleting the printed file first lets the check below show that the cancelled print wrote
    // nothing.
    fs::remove(printed);
    // No print is queued, so the print dialog is cancelled; the file dialog below is cancelled by
    // queuing nullopt.
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("printButton")), Qt::LeftButton);
    dialogs().QueueFile(std::nullopt);
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("pdfButton")), Qt::LeftButton);
    EXPECT_FALSE(fs::exists(printed));
    // Only the two dialogs are logged, with no success message after either cancel.
    ASSERT_EQ(dialogs().shown().size(), 2u);
    EXPECT_EQ(dialogs().shown()[0].kind, ShownBox::Kind::Print);
    EXPECT_EQ(dialogs().shown()[1].kind, ShownBox::Kind::File);
}

TEST_F(RecordWindowTest, PracticeSheetsOfTheChosenCharactersAsAPdfFileAndOnThePrinter) {
    Seed();
    WriteGbk(Config("name.ini"), QStringLiteral("小明\r\n"));
    settings::RecordWindow& w = OpenRecord();
    // The sheet choice has three entries; index 0 is this grade's characters, 1 only those being
    // learned and 2 the hardest.
    ASSERT_EQ(w.sheetChoice().count(), 3);
    EXPECT_EQ(w.sheetChoice().Text(), QStringLiteral("本年级的字"));
    struct Case {
        const char* name;
        int grade, choice;
        bool print;
        QStringList holds, lacks;  // in the sheets' text
    };
    // Each case gives the grade index, the sheet choice index, whether to print or save, and text
    // the sheets must and must not contain.
    const Case cases[] = {
        {"grade 1: its first 60 characters, 10 pages", 0, 0, false,
         {QStringLiteral("小明的字帖"), QStringLiteral("一"), QStringLiteral("yī"), QStringLiteral("木"), QStringLiteral("mù"), QStringLiteral("共 10 页")}, {}},
        {"grade 2, 学习中 only", 1, 1, false, {QStringLiteral("农"), QStringLiteral("nóng"), QStringLiteral("共 1 页")}, {QStringLiteral("十")}},
        {"the hardest, whatever the grade shown", 1, 2, false, {QStringLiteral("十"), QStringLiteral("shí")}, {QStringLiteral("农")}},
        {"printed: grade 1, 学习中 only", 0, 1, true, {QStringLiteral("小明的字帖"), QStringLiteral("十")}, {QStringLiteral("一")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs().ClearLog();
        w.grades().SetListIndex(c.grade);
        w.sheetChoice().SetListIndex(c.choice);
        const fs::path file = app() / "sheets.pdf";
        // Removing the file first keeps an earlier case's output from satisfying this case's
        // checks.
        fs::remove(file);
        if (c.print) {
            dialogs().QueuePrint(QString::fromStdString(file.string()));
            QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("printSheetsButton")), Qt::LeftButton);
            ASSERT_EQ(dialogs().shown().size(), 1u);
            EXPECT_EQ(dialogs().shown()[0].kind, ShownBox::Kind::Print);
        } else {
            dialogs().QueueFile(QString::fromStdString((app() / "sheets").string()));
            QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("saveSheetsButton")), Qt::LeftButton);
            ASSERT_EQ(dialogs().shown().size(), 2u);
            // The proposed name is checked once, in the first case: 字帖- plus today's date as
            // yyyy-MM-dd plus .pdf.
            if (&c == &cases[0]) {
                EXPECT_EQ(dialogs().shown()[0].request.fileName, QStringLiteral("字帖-%1.pdf").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
            }
            EXPECT_EQ(dialogs().shown()[1].text, QStringLiteral("成功保存！"));
        }
        const QString text = PdfText(file);
        for (const QString& wanted : c.holds) EXPECT_TRUE(text.contains(wanted)) << wanted.toStdString() << "\n" << text.toStdString();
        for (const QString& unwanted : c.lacks) EXPECT_FALSE(text.contains(unwanted)) << unwanted.toStdString();
    }

    // Nothing 学习中 in grade 3: nothing to print, no dialog, no file.
    dialogs().ClearLog();
    // Grade index 2 has nothing being learned, so both buttons must do nothing and open no dialog.
    w.grades().SetListIndex(2);
    w.sheetChoice().SetListIndex(1);
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("saveSheetsButton")), Qt::LeftButton);
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("printSheetsButton")), Qt::LeftButton);
    EXPECT_TRUE(dialogs().shown().empty());
}

// A file that is not a valid record raises one system warning mentioning record-damaged-, and the
// window still opens, with zero counts and no hardest characters.
TEST_F(RecordWindowTest, ADamagedRecordIsToldAndTheWindowOpensOnANewOne) {
    WriteBytes(Config("record.sqlite"), "this is not a record");
    settings::RecordWindow& w = OpenRecord();
    ASSERT_EQ(Boxes(), QStringList{QStringLiteral("系统警告|16")});
    EXPECT_TRUE(dialogs().shown()[0].text.contains(QStringLiteral("record-damaged-")));
    EXPECT_TRUE(w.counts().Caption().startsWith(QStringLiteral("会写 0 个，学习中 0 个")));
    EXPECT_TRUE(w.hardest().Hardest().empty());
}

}  // namespace
}  // namespace kiwaro::testing
