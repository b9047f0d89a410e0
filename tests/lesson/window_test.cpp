// The lesson window: loading, the selection road through the real packs, previous, next, look-up,
// failures of the list and of the packs, and return.
#include <QTest>
#include <filesystem>

#include "child/child.h"
#include "platform/com/library.h"
#include "platform/fileattr/fileattr.h"
#include "shell/windows.h"
#include "tests/lesson/lesson_fixture.h"
#include "tests/support/file_size_limit.h"

namespace kiwaro::testing {
namespace {

namespace fs = std::filesystem;

// Fixture helpers on top of LessonTest: checks on the movie the player shows, a recorder of row
// changes, and checks on the last box in the dialogs() log.
class LessonWindowTest : public LessonTest {
protected:
    // The movie on show is the pack's movie `id`, and its file is gone.
    void ExpectMovie(lesson::LessonWindow& w, int id) {
        // Every selection plays the same file, temp.swf in the app folder, so the path alone
        // cannot tell which movie is shown; the frame comparison on the next line does that.
        EXPECT_EQ(w.movie().Movie(), QString::fromStdString((app() / "temp.swf").string()));
        // Renders the player and compares it with the expected frame of movie id for the window's
        // grade, at the player's own size; the streamed id makes a failure say which movie was
        // expected.
        EXPECT_EQ(Frame(w.movie()), MovieFrame(w.grade().number, id, w.movie().size())) << "movie " << id;
        // A selection is expected to remove temp.swf once the player has it, so a leftover file
        // fails the check.
        EXPECT_FALSE(TempSwfLeft());
    }
    // Nothing is shown when the rendered frame equals a fully transparent image of the same size
    // and format, so a failed selection must leave the player blank rather than keep the previous
    // movie.
    void ExpectNoMovie(lesson::LessonWindow& w) {
        const QImage frame = Frame(w.movie());
        QImage empty(frame.size(), frame.format());
        empty.fill(Qt::transparent);
        EXPECT_EQ(frame, empty);
    }
    // The rows selected one after the other from now on.
    std::shared_ptr<std::vector<int>> RecordSelections(lesson::LessonWindow& w) {
        // A shared_ptr is used because the lambda below keeps its own copy, so the vector stays
        // alive for as long as either the connection or the caller holds it.
        auto rows = std::make_shared<std::vector<int>>();
        // The connection's context is the list itself, so it ends with the window; every
        // currentRowChanged is appended, including row changes made by code and not by the user.
        QObject::connect(&w.characters(), &QListWidget::currentRowChanged, &w.characters(), [rows](int row) { rows->push_back(row); });
        return rows;
    }
    // This is only valid when the log is not empty; ExpectLastBox asserts that before reading it.
    const ShownBox& LastBox() { return dialogs().shown().back(); }
    void ExpectLastBox(const QString& text, const QString& title, int style) {
        // An ASSERT here leaves only this helper, so the calling test goes on while the failure is
        // still recorded.
        ASSERT_FALSE(dialogs().shown().empty());
        EXPECT_EQ(LastBox().kind, ShownBox::Kind::Message);
        EXPECT_EQ(LastBox().text, text);
        EXPECT_EQ(LastBox().title, title);
        EXPECT_EQ(LastBox().style, style);
    }
};

// 101 and 102 are neighbouring movies, and 121 and 336 are the two rows that share a character in
// the look-up test.
TEST_F(LessonWindowTest, MovieFramesTellTheMoviesApart) {
    // The frame comparisons below mean something only if two movies differ on show.
    const QSize size(600, 480);
    EXPECT_NE(MovieFrame(1, 101, size), MovieFrame(1, 102, size));
    EXPECT_NE(MovieFrame(1, 121, size), MovieFrame(1, 336, size));
}

TEST_F(LessonWindowTest, OpeningGradeOneSelectsItsFirstCharacterAndPlaysMovie101) {
    InstallPacks({1});
    auto& w = Open(1);
    EXPECT_TRUE(dialogs().shown().empty());
    // The two lists run in parallel: row i of characters goes with row i of the hidden movieIds
    // list.
    ASSERT_EQ(w.characters().ListCount(), 349);
    ASSERT_EQ(w.movieIds().ListCount(), 349);
    EXPECT_FALSE(w.movieIds().isVisible());
    EXPECT_EQ(w.characters().ListIndex(), 0);
    EXPECT_EQ(w.characters().List(0), QStringLiteral("一"));
    // The default list puts 106 before 105.
    const QStringList characters{w.characters().List(3), w.characters().List(4), w.characters().List(5)};
    const QStringList ids{w.movieIds().List(3), w.movieIds().List(4), w.movieIds().List(5)};
    EXPECT_EQ(characters, (QStringList{"十", "禾", "木"}));
    EXPECT_EQ(ids, (QStringList{"104", "106", "105"}));
    ExpectMovie(w, 101);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kiwaro→一年级识字"));
    EXPECT_EQ(w.findChild<QLabel*>("headerLabel")->text(), QStringLiteral("小朋友使用Kiwaro（一年级）"));
    // Loaded to its end: music file ready but silent, the pinwheel, FirstPlay, nothing focused.
    EXPECT_TRUE(fileattr::IsHidden(app() / "temp.mid"));
    // An empty mode means the music is silent even though temp.mid was written and hidden.
    EXPECT_EQ(MusicMode(), "");
    EXPECT_EQ(w.pinwheel().Movie(), QString::fromStdString((app() / "fengche.swf").string()));
    EXPECT_TRUE(w.FirstPlay());
    EXPECT_EQ(w.focusWidget(), &w.Pic());
}

TEST_F(LessonWindowTest, EachGradeOpensWithItsOwnPackAndTexts) {
    InstallPacks({1, 2, 3, 4, 5, 6});
    const int counts[] = {349, 629, 575, 356, 390, 334};
    for (const Grade& grade : GradeTable::All()) {
        auto& w = Open(grade.number);
        // counts is indexed by grade.number - 1, so grade 1 expects 349 entries and grade 6
        // expects 334.
        EXPECT_EQ(w.characters().ListCount(), counts[grade.number - 1]);
        EXPECT_EQ(w.windowTitle(), grade.WindowCaption());
        ExpectMovie(w, 101);
        shell::UnloadWindow(w.Name());
    }
    // The count covers all six openings, so a failing pack in any grade fails this one check.
    EXPECT_EQ(ErrorBoxes(), 0);
}

TEST_F(LessonWindowTest, PreviousAndNextStopAtTheEndsWithTheirMessages) {
    InstallPacks({1});
    // This three-entry list replaces the default one, so the ends are rows 0 and 2.
    WriteList(1, {"101,一", "102,二", "103,三"});
    auto& w = Open(1);
    // At row 0, previous shows the first-page box and keeps the selection.
    QTest::mouseClick(w.findChild<QPushButton*>("previousButton"), Qt::LeftButton);
    EXPECT_EQ(dialogs().shown().size(), 1u);
    ExpectLastBox(QStringLiteral("已经是第一页"), QStringLiteral("警告"), 48);
    EXPECT_EQ(w.characters().ListIndex(), 0);

    for (int id : {102, 103}) {
        QTest::mouseClick(w.findChild<QPushButton*>("nextButton"), Qt::LeftButton);
        ExpectMovie(w, id);
    }
    // From row 2, next shows the last-page box; a total of 2 boxes shows that each end gave
    // exactly one.
    QTest::mouseClick(w.findChild<QPushButton*>("nextButton"), Qt::LeftButton);
    EXPECT_EQ(dialogs().shown().size(), 2u);
    ExpectLastBox(QStringLiteral("已经是最后一页"), QStringLiteral("警告"), 48);
    EXPECT_EQ(w.characters().ListIndex(), 2);

    // Stepping back from the end shows no box, so the count stays at 2.
    QTest::mouseClick(w.findChild<QPushButton*>("previousButton"), Qt::LeftButton);
    EXPECT_EQ(w.characters().ListIndex(), 1);
    ExpectMovie(w, 102);
    EXPECT_EQ(dialogs().shown().size(), 2u);
}

TEST_F(LessonWindowTest, OneEntryListShowsBothMessages) {
    InstallPacks({1});
    WriteList(1, {"102,二"});
    auto& w = Open(1);
    ExpectMovie(w, 102);
    // With one entry both ends are row 0, so Previous and Next each show their box, in that order,
    // and the row does not move.
    w.Previous();
    w.Next();
    ASSERT_EQ(dialogs().shown().size(), 2u);
    EXPECT_EQ(dialogs().shown()[0].text, QStringLiteral("已经是第一页"));
    EXPECT_EQ(dialogs().shown()[1].text, QStringLiteral("已经是最后一页"));
    EXPECT_EQ(w.characters().ListIndex(), 0);
}

TEST_F(LessonWindowTest, ClickingAnEntryPlaysItsMovie) {
    InstallPacks({1});
    auto& w = Open(1);
    QListWidget& list = w.characters();
    // The test clicks the centre of row 5's on-screen rectangle through the viewport, so the
    // selection goes through Qt's mouse handling.
    const QRect row = list.visualItemRect(list.item(5));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(w.characters().ListIndex(), 5);
    ExpectMovie(w, 105);
    // Key Up moves to row 4, whose id is 106 in the default order.
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(w.characters().ListIndex(), 4);
    ExpectMovie(w, 106);
}

TEST_F(LessonWindowTest, LookUpTakesTheFirstCharacterAndSelectsEveryMatch) {
    InstallPacks({1});
    // This first window exists only to find the two rows holding the repeated character; it is
    // unloaded before the cases so that each case opens afresh.
    auto& probe = Open(1);
    std::vector<int> riceRows;
    for (int i = 0; i < probe.characters().ListCount(); ++i) {
        if (probe.characters().List(i) == QStringLiteral("米")) riceRows.push_back(i);
    }
    ASSERT_EQ(riceRows.size(), 2u);
    EXPECT_EQ(probe.movieIds().List(riceRows[0]), "121");
    EXPECT_EQ(probe.movieIds().List(riceRows[1]), "336");
    shell::UnloadWindow(probe.Name());

    struct Case {
        QString answer;
        std::vector<int> selected;  // rows selected in turn; none: the not-found message
        int movie;                  // on show afterwards
    };
    // A longer answer uses only its first character, so 木头 finds row 5. A leading space makes the
    // space the first character, and it matches nothing. The repeated character selects each match
    // in turn and ends on the last one, which plays 336.
    const Case cases[] = {
        {QStringLiteral("木"), {5}, 105},
        {QStringLiteral("木头"), {5}, 105},
        {QStringLiteral(" 木"), {}, 101},
        {QStringLiteral("米"), riceRows, 336},
        {QStringLiteral("龙"), {}, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        // Clearing the log before Open makes shown()[0] this case's input box, given that opening
        // shows no box.
        dialogs().ClearLog();
        auto& w = Open(1);
        // Recording starts after Open, so the initial selection of row 0 is not counted.
        const auto rows = RecordSelections(w);
        // The queued answer is what the next input box returns.
        dialogs().QueueInput(c.answer);
        QTest::mouseClick(w.findChild<QPushButton*>("lookUpButton"), Qt::LeftButton);
        ASSERT_GE(dialogs().shown().size(), 1u);
        EXPECT_EQ(dialogs().shown()[0].kind, ShownBox::Kind::Input);
        EXPECT_EQ(dialogs().shown()[0].text, QStringLiteral("请输入你要查询的汉字"));
        EXPECT_EQ(dialogs().shown()[0].title, QStringLiteral("查询"));
        EXPECT_EQ(*rows, c.selected);
        // When nothing is found, a second box follows the input box, and the selection stays at
        // row 0 with movie 101.
        if (c.selected.empty()) {
            EXPECT_EQ(dialogs().shown().size(), 2u);
            ExpectLastBox(QStringLiteral("没有找到你要查的字,可能不在这个单元,请到别的单元试试"), QStringLiteral("查询"), 0);
            EXPECT_EQ(w.characters().ListIndex(), 0);
        } else {
            EXPECT_EQ(dialogs().shown().size(), 1u);
            EXPECT_EQ(w.characters().ListIndex(), c.selected.back());
        }
        ExpectMovie(w, c.movie);
        shell::UnloadWindow(w.Name());
    }
}

TEST_F(LessonWindowTest, CancelledOrEmptyLookUpDoesNothing) {
    InstallPacks({1});
    auto& w = Open(1);
    // The row is set before recording starts, so the move to row 2 is not counted.
    w.characters().SetListIndex(2);
    const auto rows = RecordSelections(w);
    dialogs().ClearLog();
    // A cancelled box and an empty answer each show only the input box: 2 boxes in all, with no
    // row change.
    w.LookUp();  // no answer queued: the box is cancelled
    dialogs().QueueInput(QString());
    w.LookUp();
    EXPECT_EQ(dialogs().shown().size(), 2u);
    EXPECT_TRUE(rows->empty());
    EXPECT_EQ(w.characters().ListIndex(), 2);
}

TEST_F(LessonWindowTest, AnIdThePackLacksShowsTheErrorBoxEachTimeAndTheWindowGoesOn) {
    InstallPacks({1});
    // 450 is the first row, so it is selected at opening and fails at once; 101 follows it as a
    // row that works.
    WriteList(1, {"450,丢", "101,一"});  // one above grade 1's last movie
    auto& w = Open(1);
    EXPECT_EQ(ErrorBoxes(), 1);
    const ShownBox& box = dialogs().shown().front();
    // The box text begins with a fixed header and two CR LF pairs, and it names temp.swf, the file
    // that was never written.
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("系统发现错误\r\n\r\n"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("temp.swf")));
    ExpectNoMovie(w);
    EXPECT_FALSE(TempSwfLeft());
    // The load went on after the selection's own trap.
    EXPECT_TRUE(w.FirstPlay());

    // Next plays 101. Previous goes back to 450 and fails again, which raises the count to 2 and
    // blanks the player, so a failure neither sticks nor blocks later selections.
    w.Next();
    ExpectMovie(w, 101);
    w.Previous();
    EXPECT_EQ(ErrorBoxes(), 2);
    ExpectNoMovie(w);
}

TEST_F(LessonWindowTest, AMissingPackShowsTheErrorBoxAtEverySelectionButTheWindowWorks) {
    // Only grade 2's pack is installed, yet grade 1's list still loads its 349 entries.
    InstallPacks({2});  // grade 1's pack is not installed
    auto& w = Open(1);
    EXPECT_EQ(ErrorBoxes(), 1);
    EXPECT_TRUE(dialogs().shown().front().text.contains(QStringLiteral("QMT01.hz1")));
    EXPECT_EQ(w.characters().ListCount(), 349);
    EXPECT_TRUE(w.FirstPlay());
    w.Next();
    EXPECT_EQ(w.characters().ListIndex(), 1);
    dialogs().QueueInput(QStringLiteral("木"));
    w.LookUp();
    EXPECT_EQ(w.characters().ListIndex(), 5);
    // Three boxes come from three selections: the opening, Next to row 1, and the look-up of row
    // 5. Each selection tries the pack anew.
    EXPECT_EQ(ErrorBoxes(), 3);
    ExpectNoMovie(w);
    EXPECT_FALSE(TempSwfLeft());
}

// Another copy of the program registered its pack last: the pack writes into that copy's folder,
// and the box names the registered pack file and where its movie went.
TEST_F(LessonWindowTest, APackRegisteredFromAnotherFolderIsNamedInTheBox) {
    const fs::path other = app() / "another copy";
    fs::create_directories(other);
    fs::copy_file(fs::path(KIWARO_PACKS) / "QMT01.so", other / "QMT01.so");
    // Registering the copy makes the other folder's pack the one the window's load uses.
    com::RegisterServerFile(other / "QMT01.so", false);
    auto& w = Open(1);
    ASSERT_EQ(ErrorBoxes(), 1);
    const QString text = dialogs().shown().front().text;
    const auto shown = [](const fs::path& p) { return QString::fromStdString(p.string()); };
    // The message fills in three paths: the temp.swf expected in app, the registered pack file,
    // and the temp.swf that pack wrote beside itself.
    EXPECT_EQ(text, QStringLiteral("系统发现错误\r\n\r\n文件 %1 不存在：登记的影片包是另一个文件夹里的 %2，它把影片 101 写到了 %3")
                        .arg(shown(app() / "temp.swf"), shown(other / "QMT01.so"), shown(other / "temp.swf")));
    // The movie really was written in the other folder, which is why the box can name where it
    // went.
    EXPECT_TRUE(fs::exists(other / "temp.swf"));
    ExpectNoMovie(w);

    // Registered from this folder again, the pack's movie is where the window looks.
    InstallPacks({1});
    // After InstallPacks({1}) registers this folder's pack again, Next plays 102 from app's
    // temp.swf without a new box.
    w.Next();
    ExpectMovie(w, 102);
    EXPECT_EQ(ErrorBoxes(), 1);
}

// The music file that cannot be hidden still plays, and the load goes on to its last steps.
TEST_F(LessonWindowTest, AFolderWhoseHiddenListCannotBeWrittenStillLoads) {
    InstallPacks({1});
    // A directory named .hidden takes the place the hidden list would be written to.
    fs::create_directory(app() / ".hidden");
    auto& w = Open(1);
    EXPECT_EQ(ErrorBoxes(), 0);
    EXPECT_TRUE(fs::exists(app() / "temp.mid"));
    EXPECT_TRUE(w.FirstPlay());  // step 8 ran
    EXPECT_EQ(w.pinwheel().Movie(), QString::fromStdString((app() / "fengche.swf").string()));
}

TEST_F(LessonWindowTest, AnUnusableListStopsTheLoadWithTheErrorBox) {
    InstallPacks({1});
    struct Case {
        const char* name;
        // An optional tells a missing file apart from an empty one.
        std::optional<std::vector<std::string>> records;  // nothing: no list file at all
        int entries;                                      // read before the failure
    };
    const Case cases[] = {
        {"missing", std::nullopt, 0},
        {"empty", std::vector<std::string>{}, 0},
        {"last record without a comma", std::vector<std::string>{"101,一", "102,二", "103"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs().ClearLog();
        // temp.mid is removed before each case, so its absence proves that this opening skipped
        // the music step.
        fs::remove(app() / "temp.mid");
        const fs::path list = app() / "config" / "qmt01.ini";
        fs::remove(list);
        if (c.records) WriteList(1, *c.records, false);
        auto& w = Open(1);
        EXPECT_EQ(ErrorBoxes(), 1);
        EXPECT_EQ(w.characters().ListCount(), c.entries);
        EXPECT_EQ(w.movieIds().ListCount(), c.entries);
        // An index of -1 means no row is selected after the failure.
        EXPECT_EQ(w.characters().ListIndex(), -1);
        ExpectNoMovie(w);
        // The steps after the failing one were skipped.
        EXPECT_FALSE(fs::exists(app() / "temp.mid"));
        EXPECT_EQ(w.pinwheel().Movie(), QString());
        EXPECT_FALSE(w.FirstPlay());
        // With nothing selected: previous does nothing, next selects the first entry or says the end.
        w.Previous();
        EXPECT_EQ(ErrorBoxes(), 1);
        EXPECT_EQ(dialogs().shown().size(), 1u);
        // With two records read before the bad third one, next from -1 selects row 0 and plays
        // 101; with none, it shows the last-page box.
        w.Next();
        if (c.entries == 0) {
            ExpectLastBox(QStringLiteral("已经是最后一页"), QStringLiteral("警告"), 48);
        } else {
            EXPECT_EQ(w.characters().ListIndex(), 0);
            ExpectMovie(w, 101);
        }
        shell::UnloadWindow(w.Name());
    }
}

// A box says what went wrong and what a parent can do about it, in the error box's frame: no
// movie that "does not exist" when the disk is full, no bare system error number.
TEST_F(LessonWindowTest, BoxesSayWhatHappenedAndWhatAParentCanDo) {
    InstallPacks({1});
    struct Case {
        const char* what;
        std::vector<std::string> list;
        // An empty std::function means the box is expected from Open itself.
        std::function<void(lesson::LessonWindow&)> select;  // nothing: the box comes at the opening
        std::vector<QString> says;
    };
    const Case cases[] = {
        {"empty list", {}, nullptr, {QStringLiteral("qmt01.ini 里一个字也没有"), QStringLiteral("“设置软件”"), QStringLiteral("“默  认”")}},
        {"full disk", {"101,一", "102,二"}, [](lesson::LessonWindow& w) { FileSizeLimit full(1000); w.Next(); },
         {QStringLiteral("影片无法写到本软件的文件夹"), QStringLiteral("磁盘空间"), QStringLiteral("请家长")}},
        {"a folder named temp.swf", {"101,一", "102,二"},
         [this](lesson::LessonWindow& w) {
             // A directory named temp.swf, with something inside it, sits where the movie file
             // would be written.
             fs::create_directories(app() / "temp.swf" / "inside");
             w.Next();
         },
         {QStringLiteral("名叫 temp.swf 的文件夹"), QStringLiteral("请家长把这个文件夹移走或改名")}},
    };
    // In the full-disk case the FileSizeLimit lives only while w.Next() runs, so only that
    // selection's write is limited.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteList(1, c.list, false);
        dialogs().ClearLog();
        auto* w = &Open(1);
        if (c.select) {
            // For cases with a select step, the opening must be free of boxes so that the one box
            // comes from the step.
            ASSERT_EQ(ErrorBoxes(), 0);
            c.select(*w);
        }
        ASSERT_EQ(ErrorBoxes(), 1);
        const ShownBox& box = dialogs().shown().back();
        EXPECT_EQ(box.title, QStringLiteral("系统警告"));
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("系统发现错误\r\n\r\n"))) << box.text.toStdString();
        for (const QString& part : c.says) EXPECT_TRUE(box.text.contains(part)) << box.text.toStdString();
        // These are the misleading wordings named in the test comment: a movie that does not
        // exist, and a bare system error.
        for (const char* misleading : {"不存在", "系统错误"}) {
            EXPECT_FALSE(box.text.contains(QString::fromUtf8(misleading))) << box.text.toStdString();
        }
        dialogs().ClearLog();
        shell::UnloadWindow(w->Name());
        // This removes temp.swf, whether it is a file or the folder made by the third case, before
        // the next opening.
        fs::remove_all(app() / "temp.swf");
    }
}

TEST_F(LessonWindowTest, ReturnShowsTheMenuAndUnloadsTheWindow) {
    InstallPacks({1});
    auto& w = Open(1);
    const QString name = w.Name();
    QTest::mouseClick(w.findChild<QPushButton*>("returnButton"), Qt::LeftButton);
    // Return loads the window named Word and unloads the lesson window by its own name.
    EXPECT_NE(shell::LoadedWindow(QStringLiteral("Word")), nullptr);
    EXPECT_EQ(shell::LoadedWindow(name), nullptr);
    EXPECT_EQ(ErrorBoxes(), 0);
    // Opening again starts afresh.
    auto& again = Open(1);
    // The new window starts again at row 0 with FirstPlay set, so nothing carries over from the
    // unloaded one.
    EXPECT_EQ(again.characters().ListIndex(), 0);
    EXPECT_TRUE(again.FirstPlay());
}

}  // namespace
}  // namespace kiwaro::testing
