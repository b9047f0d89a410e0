// The character list editor: grade choice, moves, delete, look-up, save, restore and return.
#include "catalogue/grades.h"
#include "catalogue/lists.h"
#include "content/art/art.h"
#include "shell/windows.h"
#include "tests/settings/settings_fixture.h"

namespace fs = std::filesystem;

namespace kiwaro::testing {
namespace {

// Four CRLF-ended lines. kFourItems is how the editor must show them: one item per line, without
// the break.
const QString kFour = QStringLiteral("101,一\r\n102,二\r\n103,三\r\n104,四\r\n");
const QStringList kFourItems{QStringLiteral("101,一"), QStringLiteral("102,二"), QStringLiteral("103,三"),
                             QStringLiteral("104,四")};

// Adds OpenFour to SettingsTest, which supplies Open, PickGrade, Items, Config, dialogs and the
// other helpers used below.
class ListEditorTest : public SettingsTest {
protected:
    // Grade 1 holding the four-line list, picked.
    void OpenFour() {
        // Overwrites grade 1's list file before opening, so picking grade 1 shows these four lines
        // and not the default list.
        WriteGbk(Config("qmt01.ini"), kFour);
        Open();
        PickGrade(1);
        // An ASSERT in a helper only returns from the helper, so a test calling OpenFour carries
        // on after this check fails.
        ASSERT_EQ(Items(), kFourItems);
    }
};

// Checks captions, pixel rectangles, cursors and the initial state of every control. hand means
// the control shows the custom bitmap cursor; the two headings keep the default cursor.
TEST_F(ListEditorTest, LayoutCaptionsAndCursors) {
    shell::Window& window = Open();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kiwaro→设置软件"));
    EXPECT_EQ(window.Pic().size(), QSize(800, 600));
    struct Row {
        const char* button;
        const char* caption;
        QRect pixels;
        bool hand;
    };
    // Twips / 15: 4320, 2400, 1050 × 375 is 288, 160, 70 × 25.
    const Row rows[] = {
        {"gradeHeading", "请选择你要自定义的模块", {88, 104, 145, 20}, false},
        {"lookUpButton", "查  询", {288, 160, 70, 25}, true},
        {"moveUpButton", "上  移", {288, 208, 70, 25}, true},
        {"moveDownButton", "下  移", {288, 256, 70, 25}, true},
        {"deleteButton", "删  除", {288, 304, 70, 25}, true},
        {"saveListButton", "保  存", {288, 352, 70, 25}, true},
        {"restoreButton", "默  认", {288, 400, 70, 25}, true},
        {"returnButton", "返回主界面", {712, 448, 70, 25}, true},
        {"nameHeading", "自定义宝贝名字和大头贴", {464, 104, 145, 20}, false},
        {"saveNameButton", "保  存", {640, 160, 70, 25}, true},
        {"openPhotoButton", "打  开", {552, 272, 70, 25}, true},
        {"savePhotoButton", "保  存", {640, 272, 70, 25}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        EXPECT_EQ(Button(row.button).text(), QString::fromUtf8(row.caption));
        EXPECT_EQ(Button(row.button).geometry(), row.pixels);
        EXPECT_EQ(Button(row.button).cursor().shape() == Qt::BitmapCursor, row.hand);
    }
    EXPECT_EQ(Grades().geometry(), QRect(248, 104, 113, 20));
    EXPECT_EQ(Grades().cursor().shape(), Qt::BitmapCursor);
    EXPECT_FALSE(Grades().isEditable());
    // No grade is picked when the window opens, which is why the list below starts with no lines.
    EXPECT_EQ(Grades().ListIndex(), -1);
    QStringList grades;
    for (int i = 0; i < Grades().count(); ++i) grades << Grades().itemText(i);
    EXPECT_EQ(grades, (QStringList{"一年级识字", "二年级识字", "三年级识字", "四年级识字", "五年级识字", "六年级识字"}));
    EXPECT_EQ(Lines().geometry(), QRect(88, 160, 177, 268));
    EXPECT_EQ(Lines().cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(Lines().ListCount(), 0);
    EXPECT_EQ(NameBox().geometry(), QRect(464, 160, 169, 25));
    EXPECT_EQ(NameBox().maxLength(), 10);
    EXPECT_EQ(PhotoBox().geometry(), QRect(464, 224, 241, 25));
    auto* banner = window.findChild<QLabel*>(QStringLiteral("banner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->geometry(), QRect(152, 0, 500, 75));
    // The banner's picture has the same size as its rectangle.
    EXPECT_EQ(banner->pixmap().size(), QSize(500, 75));

    auto* remark = window.findChild<shell::Label*>(QStringLiteral("remark"));
    ASSERT_NE(remark, nullptr);
    EXPECT_EQ(remark->Caption(), QStringLiteral("备注: \r\n     宝贝名字4个汉字为最佳,最长不超过10个字符。"
                                                "大头贴的文件必须为jpg格式,100(宽)×80(高)为最佳。"));
    EXPECT_EQ(remark->pos(), QPoint(464, 360));
    EXPECT_EQ(remark->width(), 248);
    EXPECT_TRUE(remark->font().bold());
    EXPECT_DOUBLE_EQ(remark->font().pointSizeF(), 10.5);
    EXPECT_EQ(remark->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    for (const char* name : {"listLabel", "nameLabel", "photoLabel", "notice"}) {
        EXPECT_NE(window.findChild<shell::Label*>(QString::fromLatin1(name)), nullptr) << name;
    }
    EXPECT_EQ(window.findChild<shell::Label*>(QStringLiteral("listLabel"))->Caption(), QStringLiteral("资源列表"));
    EXPECT_TRUE(window.findChild<shell::Label*>(QStringLiteral("notice"))->Caption().contains(QStringLiteral("Kiwaro")));
    // An empty style sheet on the picture would mean the skin was never applied.
    EXPECT_FALSE(window.Pic().styleSheet().isEmpty()) << "the skin was not applied";
    EXPECT_TRUE(dialogs().shown().empty());
}

// With no grade picked, the four list buttons do nothing and show nothing. Look-up still asks and
// reports a miss. Restore still asks, but fills no list and writes no file.
TEST_F(ListEditorTest, WithNoGradeChosenOnlyLookUpAndRestoreSpeak) {
    const std::string before = ReadBytes(Config("qmt01.ini"));
    Open();
    for (const char* button : {"moveUpButton", "moveDownButton", "deleteButton", "saveListButton"}) Click(button);
    EXPECT_TRUE(dialogs().shown().empty());

    dialogs().QueueInput(QStringLiteral("一"));
    Click("lookUpButton");
    // The input prompt is the first box shown and the not-found message the second.
    ASSERT_EQ(dialogs().shown().size(), 2u);
    EXPECT_EQ(dialogs().shown()[1].text, QStringLiteral("没有找到你要查的字,可能不在这个单元,请到别的单元试试"));
    EXPECT_EQ(Boxes()[1], QStringLiteral("查询|0"));

    dialogs().ClearLog();
    Click("restoreButton");  // answered Yes
    // After Yes only the question was shown, with no success box, since no grade was there to
    // restore.
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("确认恢复|36")});
    EXPECT_EQ(dialogs().shown()[0].text, QStringLiteral("确认恢复默认配置？"));
    EXPECT_EQ(Lines().ListCount(), 0);
    EXPECT_EQ(ReadBytes(Config("qmt01.ini")), before);
}

// Items 3 to 5 have ids out of numeric order, so the file's line order is shown as it stands, not
// sorted. Grade 3's file still yields its last line, and its lines are trimmed, so they start with
// the id.
TEST_F(ListEditorTest, GradeShowsItsFileLineByLineWithoutOuterSpaces) {
    Open();
    PickGrade(1);
    ASSERT_EQ(Lines().ListCount(), 349);
    EXPECT_EQ(Items().mid(3, 3), (QStringList{"104,十", "106,禾", "105,木"}));
    EXPECT_EQ(Lines().ListIndex(), -1);
    PickGrade(3);  // leading spaces, no line break after the last line
    ASSERT_EQ(Lines().ListCount(), 575);
    EXPECT_TRUE(Lines().List(0).startsWith(QStringLiteral("101,")));
    EXPECT_TRUE(Lines().List(574).startsWith(QStringLiteral("675,")));
    EXPECT_TRUE(dialogs().shown().empty());
}

// In the closed combo box, each Down arrow moves the pick and reloads the list just as a mouse
// pick does. From no pick, the first press chooses grade 1 (349 lines) and the second grade 2 (629
// lines).
TEST_F(ListEditorTest, GradeChosenByKeyboard) {
    Open();
    Grades().setFocus();
    QTest::keyClick(&Grades(), Qt::Key_Down);
    EXPECT_EQ(Grades().Text(), QStringLiteral("一年级识字"));
    EXPECT_EQ(Lines().ListCount(), 349);
    QTest::keyClick(&Grades(), Qt::Key_Down);
    EXPECT_EQ(Lines().ListCount(), 629);
}

// A move swaps the selected item with its neighbour and keeps it selected. At either end of the
// list, or with nothing selected, the list and the selection are unchanged.
TEST_F(ListEditorTest, MovesExchangeNeighboursAndKeepTheMovedItemSelected) {
    struct Case {
        const char* what;
        int selected;
        const char* button;
        std::vector<int> order;  // indexes into the four items
        int selectedAfter;
    };
    const Case cases[] = {
        {"second up", 1, "moveUpButton", {1, 0, 2, 3}, 0},
        {"first up", 0, "moveUpButton", {0, 1, 2, 3}, 0},
        {"second down", 1, "moveDownButton", {0, 2, 1, 3}, 2},
        {"second-to-last down", 2, "moveDownButton", {0, 1, 3, 2}, 3},
        {"last down", 3, "moveDownButton", {0, 1, 2, 3}, 3},
        {"none up", -1, "moveUpButton", {0, 1, 2, 3}, -1},
        {"none down", -1, "moveDownButton", {0, 1, 2, 3}, -1},
    };
    OpenFour();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PickGrade(1);  // reloads the file: the last case's move is dropped
        ASSERT_EQ(Items(), kFourItems);
        Lines().SetListIndex(c.selected);
        Click(c.button);
        QStringList expected;
        for (int i : c.order) expected << kFourItems[i];
        EXPECT_EQ(Items(), expected);
        EXPECT_EQ(Lines().ListIndex(), c.selectedAfter);
    }
    EXPECT_TRUE(dialogs().shown().empty());
    // Moves change only the shown list; the file keeps its original bytes until a save.
    EXPECT_EQ(ReadBytes(Config("qmt01.ini")), Gbk(kFour)) << "a move wrote the file";
}

// After moving up the last of 575 items with the view at the top, the moved item's rectangle must
// overlap the viewport, so the move scrolled to it. The same holds moving the first item down with
// the view at the bottom.
TEST_F(ListEditorTest, MovedItemIsScrolledIntoView) {
    Open();
    PickGrade(3);
    Lines().SetListIndex(574);
    Lines().scrollToTop();
    Click("moveUpButton");
    EXPECT_EQ(Lines().ListIndex(), 573);
    EXPECT_TRUE(Lines().viewport()->rect().intersects(Lines().visualItemRect(Lines().item(573))));
    Lines().SetListIndex(0);
    Lines().scrollToBottom();
    Click("moveDownButton");
    EXPECT_TRUE(Lines().viewport()->rect().intersects(Lines().visualItemRect(Lines().item(1))));
}

// Delete asks first, and No keeps the list. With no queued answer the box is answered Yes: the
// item goes and the selection is cleared. So a third click has nothing to delete and asks nothing.
TEST_F(ListEditorTest, DeleteAsksFirstAndLeavesNoSelection) {
    OpenFour();
    Lines().SetListIndex(2);
    dialogs().QueueAnswer(kAnswerNo);
    Click("deleteButton");
    EXPECT_EQ(Items(), kFourItems);
    EXPECT_EQ(dialogs().shown()[0].text, QStringLiteral("真的要删除资源文件吗？"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("确认删除|36")});

    Click("deleteButton");  // Yes
    EXPECT_EQ(Items(), (QStringList{kFourItems[0], kFourItems[1], kFourItems[3]}));
    EXPECT_EQ(Lines().ListIndex(), -1);
    dialogs().ClearLog();
    Click("deleteButton");  // nothing selected: no question
    EXPECT_TRUE(dialogs().shown().empty());
    EXPECT_EQ(Lines().ListCount(), 3);
}

// The question comes first; only after Yes is deleting the only line refused with a warning, and
// the line stays.
TEST_F(ListEditorTest, DeletingTheLastItemIsRefusedAfterTheQuestion) {
    WriteGbk(Config("qmt02.ini"), QStringLiteral("101,宜\r\n"));
    Open();
    PickGrade(2);
    Lines().SetListIndex(0);
    Click("deleteButton");
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("确认删除|36"), QStringLiteral("警告|48")}));
    EXPECT_EQ(dialogs().shown()[1].text, QStringLiteral("资源文件必须保留一个配置文件！"));
    EXPECT_EQ(Items(), QStringList{QStringLiteral("101,宜")});
}

TEST_F(ListEditorTest, LookUpByTheLastCharacter) {
    WriteGbk(Config("qmt01.ini"), QStringLiteral("101,一\r\n121,米\r\n102,二\r\n\r\n336,米\r\n"));
    Open();
    PickGrade(1);
    struct Case {
        const char* answer;
        int selected;  // -2: the selection before stays
        bool notFound;
    };
    const Case cases[] = {
        {"米", 4, false},        // the lower of two entries
        {"二年级", 2, false},    // the first character only
        {"", -2, false},         // cancel
        {"龙", -2, true},
        {"1", -2, true},         // the id is not looked at
        {"😀", -2, true},
    };
    // Item 0 starts selected, so the unchanged cases have a selection to keep. Each later case
    // starts from where the previous one left the selection: 米 selects 4, 二年级 selects 2, and 2
    // then stays.
    Lines().SetListIndex(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const int before = Lines().ListIndex();
        dialogs().ClearLog();
        dialogs().QueueInput(QString::fromUtf8(c.answer));
        Click("lookUpButton");
        ASSERT_GE(dialogs().shown().size(), 1u);
        EXPECT_EQ(dialogs().shown()[0].kind, ShownBox::Kind::Input);
        EXPECT_EQ(dialogs().shown()[0].text, QStringLiteral("请输入你要查询的汉字"));
        EXPECT_EQ(dialogs().shown()[0].title, QStringLiteral("查询"));
        // A found character shows only the prompt; a missing one adds a second, not-found box.
        EXPECT_EQ(dialogs().shown().size(), c.notFound ? 2u : 1u);
        EXPECT_EQ(Lines().ListIndex(), c.selected == -2 ? before : c.selected);
    }
}

// Picking another grade reloads from the file without asking, so the unsaved move is gone when
// grade 1 is picked again.
TEST_F(ListEditorTest, PickingAGradeDropsUnsavedChanges) {
    OpenFour();
    Lines().SetListIndex(3);
    Click("moveUpButton");
    PickGrade(2);
    EXPECT_EQ(Lines().ListCount(), 629);
    PickGrade(1);
    EXPECT_EQ(Items(), kFourItems);
    EXPECT_TRUE(dialogs().shown().empty());
}

// Save asks, and No writes nothing. Yes writes the shown order with CRLF after every line and
// reports success. After unloading and reopening, no grade is shown until one is picked. Then both
// the editor and ReadLessonList see the new order, read from the file.
TEST_F(ListEditorTest, SaveAsksWritesCrLfLinesAndReadsBackAfterReopening) {
    OpenFour();
    Lines().SetListIndex(3);
    Click("moveUpButton");
    dialogs().QueueAnswer(kAnswerNo);
    Click("saveListButton");
    EXPECT_EQ(ReadBytes(Config("qmt01.ini")), Gbk(kFour));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("确认保存|36")});
    EXPECT_EQ(dialogs().shown()[0].text, QStringLiteral("确定要保存吗？"));

    dialogs().ClearLog();
    Click("saveListButton");
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("确认保存|36"), QStringLiteral("保存对话框|64")}));
    EXPECT_EQ(dialogs().shown()[1].text, QStringLiteral("成功保存！"));
    const QString saved = QStringLiteral("101,一\r\n102,二\r\n104,四\r\n103,三\r\n");
    EXPECT_EQ(ReadBytes(Config("qmt01.ini")), Gbk(saved));

    // Lets the events queued by the unload run before the window is opened again.
    shell::UnloadWindow(QStringLiteral("Setting"));
    QCoreApplication::processEvents();
    Open();
    EXPECT_EQ(Lines().ListCount(), 0);
    PickGrade(1);
    EXPECT_EQ(Items(), (QStringList{kFourItems[0], kFourItems[1], kFourItems[3], kFourItems[2]}));
    // The lesson window's reader sees the same order.
    QStringList lesson;
    ReadLessonList(*GradeTable::ByNumber(1), [&](const QString& c, const QString& id) { lesson << id + "," + c; });
    EXPECT_EQ(lesson, Items());
}

// Saving grade 3's untouched default rewrites it: the bytes differ from the default, end in CRLF
// and hold no spaces, since the default's leading spaces are trimmed. The editor and
// ReadLessonList still read both layouts as the same 575 items.
TEST_F(ListEditorTest, SavedAndDefaultLayoutsReadAlike) {
    Open();
    PickGrade(3);
    const QStringList fromDefault = Items();
    Click("saveListButton");
    const std::string saved = ReadBytes(Config("qmt03.ini"));
    EXPECT_NE(saved, DefaultList(3));
    EXPECT_EQ(saved.substr(saved.size() - 2), "\r\n");
    EXPECT_EQ(saved.find(' '), std::string::npos);
    PickGrade(3);
    EXPECT_EQ(Items(), fromDefault);

    QStringList lessonSaved, lessonDefault;
    // Returns a callback that appends "id,character" to the given list. It holds the list by
    // reference, so the list must outlive the ReadLessonList call.
    const auto collect = [](QStringList& into) {
        return [&into](const QString& c, const QString& id) { into << id + "," + c; };
    };
    ReadLessonList(*GradeTable::ByNumber(3), collect(lessonSaved));
    WriteBytes(Config("qmt03.ini"), DefaultList(3));
    ReadLessonList(*GradeTable::ByNumber(3), collect(lessonDefault));
    EXPECT_EQ(lessonSaved.size(), 575);
    EXPECT_EQ(lessonSaved, lessonDefault);
}

// A blank line in the middle is kept as an empty item and written back as an empty CRLF line. The
// last line loses its outer spaces and gains the CRLF it lacked.
TEST_F(ListEditorTest, BlankLineIsKeptAndWrittenBack) {
    WriteGbk(Config("qmt05.ini"), QStringLiteral("101,一\r\n\r\n  102,二  "));
    Open();
    PickGrade(5);
    EXPECT_EQ(Items(), (QStringList{"101,一", "", "102,二"}));
    Click("saveListButton");
    EXPECT_EQ(ReadBytes(Config("qmt05.ini")), Gbk(QStringLiteral("101,一\r\n\r\n102,二\r\n")));
}

// Restore asks, and No leaves the list alone. Yes writes grade 2's default bytes to the file at
// once, without Save, and shows them trimmed. Return closes the settings window and brings up the
// Word window without ending the program, and the restored file stays.
TEST_F(ListEditorTest, RestoreWritesAtOnceAndSurvivesReturn) {
    WriteGbk(Config("qmt02.ini"), QStringLiteral("109,学\r\n101,宜\r\n"));
    Open();
    PickGrade(2);
    dialogs().QueueAnswer(kAnswerNo);
    Click("restoreButton");
    EXPECT_EQ(Items(), (QStringList{"109,学", "101,宜"}));

    Click("restoreButton");
    EXPECT_EQ(ReadBytes(Config("qmt02.ini")), DefaultList(2));
    ASSERT_EQ(Lines().ListCount(), 629);
    EXPECT_FALSE(Lines().List(0).startsWith(QLatin1Char(' ')));
    EXPECT_EQ(Lines().List(0), QStringLiteral("101,宜"));

    Click("returnButton");
    EXPECT_EQ(Setting(), nullptr);
    EXPECT_NE(shell::LoadedWindow(QStringLiteral("Word")), nullptr);
    EXPECT_EQ(programEnds_, 0);
    EXPECT_EQ(ReadBytes(Config("qmt02.ini")), DefaultList(2));
}

// With grade 4's file gone, picking it shows one error box naming the file and an empty list. Save
// then asks nothing, because the list is empty. Restore recreates the file (356 lines) and adds
// only its own question box.
TEST_F(ListEditorTest, MissingListFileShowsTheErrorBoxThenRestoreCreatesIt) {
    fs::remove(Config("qmt04.ini"));
    Open();
    PickGrade(4);
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("系统警告|16")});
    EXPECT_TRUE(dialogs().shown()[0].text.startsWith(QStringLiteral("系统发现错误\r\n\r\n")));
    EXPECT_TRUE(dialogs().shown()[0].text.contains(QStringLiteral("qmt04.ini")));
    EXPECT_EQ(Lines().ListCount(), 0);
    Click("saveListButton");  // empty: no question
    EXPECT_EQ(dialogs().shown().size(), 1u);

    Click("restoreButton");
    EXPECT_EQ(ReadBytes(Config("qmt04.ini")), DefaultList(4));
    EXPECT_EQ(Lines().ListCount(), 356);
    EXPECT_EQ(dialogs().shown().size(), 2u);
}

// Return discards an unsaved delete. Unloading the Word window ends the program once. Closing the
// settings window ends it again and leaves no Word window loaded.
TEST_F(ListEditorTest, ReturnDropsUnsavedChangesAndClosingEndsTheProgram) {
    OpenFour();
    Lines().SetListIndex(1);
    Click("deleteButton");
    Click("returnButton");
    EXPECT_EQ(Setting(), nullptr);
    EXPECT_EQ(ReadBytes(Config("qmt01.ini")), Gbk(kFour));

    shell::UnloadWindow(QStringLiteral("Word"));
    EXPECT_EQ(programEnds_, 1);
    Open().close();
    EXPECT_EQ(Setting(), nullptr);
    EXPECT_EQ(shell::LoadedWindow(QStringLiteral("Word")), nullptr);
    EXPECT_EQ(programEnds_, 2);
}

// The save is confirmed but fails under the size limit set for this block. The error box follows,
// the old bytes and the four shown items remain, and the config folder must still hold exactly 6
// entries.
TEST_F(ListEditorTest, FailedSaveKeepsTheOldFileAndShowsTheErrorBox) {
    OpenFour();
    Lines().SetListIndex(3);
    Click("moveUpButton");
    {
        FileSizeLimit limit(8);
        Click("saveListButton");
    }
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("确认保存|36"), QStringLiteral("系统警告|16")}));
    EXPECT_EQ(ReadBytes(Config("qmt01.ini")), Gbk(kFour));
    EXPECT_EQ(Lines().ListCount(), 4);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(app() / "config")) ++files;
    EXPECT_EQ(files, 6) << "a temporary file was left behind";

    // No config folder: nothing is created.
    fs::remove_all(app() / "config");
    dialogs().ClearLog();
    // With the folder gone the save fails with the same two boxes and must not create the folder
    // again.
    Click("saveListButton");
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("确认保存|36"), QStringLiteral("系统警告|16")}));
    EXPECT_FALSE(fs::exists(app() / "config"));
}

// Every case, whether the file is absent, empty, zero-filled or crafted, must end with the
// original skin bytes back in place and no box shown. Return closes the window so that the next
// case opens it fresh.
TEST_F(ListEditorTest, MissingOrDamagedSkinIsWrittenAgainWithoutABox) {
    // The skin as the fixture installed it: the bytes every rewrite must reproduce.
    const std::string skin = ReadBytes(app() / "skin.skn");
    // Crafted bundles are damage too: a picture bomb, a name outside the bundle, too many rules.
    const fs::path crafted = KIWARO_CRAFTED_SKINS;
    for (const std::string& damaged : {std::string("missing"), std::string(), std::string(4096, '\0'),
                                       ReadBytes(crafted / "png_large.skn"), ReadBytes(crafted / "fifo.skn"),
                                       ReadBytes(crafted / "rules_many.skn")}) {
        // Binary contents would make a poor trace, so damaged cases are named by their size.
        SCOPED_TRACE(damaged == "missing" ? "missing" : "damaged, " + std::to_string(damaged.size()) + " bytes");
        if (damaged == "missing") fs::remove(app() / "skin.skn");
        else WriteBytes(app() / "skin.skn", damaged);
        dialogs().ClearLog();
        Open();
        EXPECT_EQ(Boxes(), QStringList());
        EXPECT_EQ(ReadBytes(app() / "skin.skn"), skin);
        Click("returnButton");
    }
}

// Opening reports the skin path once, yet the list part of the window still works: grade 1 loads
// its 349 lines.
TEST_F(ListEditorTest, SkinThatCannotBeWrittenAgainIsReportedAndTheWindowStillWorks) {
    // A folder at the name can be neither loaded nor replaced.
    fs::remove(app() / "skin.skn");
    fs::create_directories(app() / "skin.skn" / "inside");
    WriteGbk(Config("name.ini"), QStringLiteral("小明\r\n"));
    Open();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("系统警告|16")});
    EXPECT_TRUE(dialogs().shown()[0].text.contains(QStringLiteral("skin.skn"))) << dialogs().shown()[0].text.toStdString();
    EXPECT_EQ(NameBox().Text(), QString()) << "the name is read only after the skin";
    PickGrade(1);
    EXPECT_EQ(Lines().ListCount(), 349);
}

// After Yes, the restore fails under the size limit because grade 2's default is larger. The error
// box names the file, and neither the file's bytes nor the shown items change.
TEST_F(ListEditorTest, FailedRestoreIsReportedAndKeepsTheFileAndTheList) {
    OpenFour();
    PickGrade(2);
    const std::string before = ReadBytes(Config("qmt02.ini"));
    const QStringList shown = Items();
    dialogs().ClearLog();
    {
        FileSizeLimit limit(4096);  // the default list of grade 2 has 5,659 bytes
        Click("restoreButton");
    }
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("确认恢复|36"), QStringLiteral("系统警告|16")}));
    EXPECT_TRUE(dialogs().shown()[1].text.contains(QStringLiteral("qmt02.ini"))) << dialogs().shown()[1].text.toStdString();
    EXPECT_EQ(ReadBytes(Config("qmt02.ini")), before) << "the parent's list was lost";
    EXPECT_EQ(Items(), shown);
}

// Reading stops at the first line that cannot be decoded. The two lines before it are shown and
// the rest are dropped, including the valid fourth line. One box names the file and the line
// number counted from 1, and mentions 恢复.
TEST_F(ListEditorTest, DamagedLineShowsTheLinesBeforeAndNamesTheLine) {
    // The third line holds a byte that starts no GBK character.
    WriteBytes(Config("qmt01.ini"), Gbk(QStringLiteral("101,一\r\n102,二\r\n")) + "103,\xff\r\n" + Gbk(QStringLiteral("104,四\r\n")));
    Open();
    PickGrade(1);
    EXPECT_EQ(Items(), (QStringList{QStringLiteral("101,一"), QStringLiteral("102,二")}));
    ASSERT_EQ(Boxes(), QStringList{QStringLiteral("系统警告|16")});
    const QString text = dialogs().shown()[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("qmt01.ini"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("第 3 行"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("恢复"))) << text.toStdString();
}

}  // namespace
}  // namespace kiwaro::testing
