// The pad checks the child's strokes: 十 written in order and out of order with the simulated
// mouse, the neat redraw, the hint, the star and the cheer, clearing, the switch, and saving.
#include <QDateTime>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "lesson/stroke_marks.h"
#include "platform/resources/resources.h"
#include "platform/swf/swf.h"
#include "record/record.h"
#include "sound/voice.h"
#include "tests/lesson/lesson_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_app_folder.h"

namespace kiwaro::testing {
namespace {

namespace fs = std::filesystem;

// 十 on the 200-pixel pad: the 横 from left to right, then the 竖 from top to bottom.
const std::vector<QPoint> kHeng{{22, 90}, {45, 89}, {70, 88}, {100, 86}, {130, 85}, {160, 84}, {182, 83}};
// Both strokes run from near one edge to near the other, about 160 pixels long. The 横 rises
// slightly from y=90 to y=83, and the 竖 drifts from x=89 to x=99.
const std::vector<QPoint> kShu{{89, 18}, {91, 45}, {92, 70}, {95, 100}, {96, 130}, {98, 160}, {99, 182}};

std::vector<QPoint> Lowered(std::vector<QPoint> points, int by) {
    // A positive by moves the points down the pad.
    for (QPoint& p : points) p.ry() += by;
    return points;
}

// Written smaller about the pad's middle, then moved by (dx, dy) pixels.
std::vector<QPoint> Placed(std::vector<QPoint> points, double size, int dx, int dy) {
    // For example, size 0.6 with a shift of (−24,−24) takes (22,90) to (qRound(53.2) − 24, 94 −
    // 24) = (29,70).
    for (QPoint& p : points) p = QPoint(qRound(100 + size * (p.x() - 100)) + dx, qRound(100 + size * (p.y() - 100)) + dy);
    return points;
}

bool Near(QRgb pixel, const QColor& colour, int slack = 6) {
    // Each channel must lie within slack of the colour. Alpha is ignored.
    return std::abs(qRed(pixel) - colour.red()) <= slack && std::abs(qGreen(pixel) - colour.green()) <= slack &&
           std::abs(qBlue(pixel) - colour.blue()) <= slack;
}

class StrokePadTest : public LessonTest {
protected:
    void SetUp() override {
        LessonTest::SetUp();
        InstallPacks({1});
        // The list is written before any window opens, so 十 is first, 一 second and 木 third.
        WriteList(1, {"104,十", "101,一", "105,木"});
    }
    lesson::LessonWindow& OpenShi() {
        w_ = &Open(1);
        // The movies are silenced right after opening, before any sound is checked.
        SilenceMovies(*w_);
        return *w_;
    }
    void Write(const std::vector<QPoint>& points) { Drag(w_->pad(), Qt::LeftButton, Qt::LeftButton, points); }
    QImage Shown() { return w_->pad().ShownImage(); }
    QImage Kept() { return w_->pad().Image(); }
    // Advances 0.4 s and looks for a peak above 0.01.
    bool Heard() { return Peak(Advance(0.4)) > 0.01f; }
    static bool CheerIsTheLastVoice() {
        // The last voice must equal resource "SZ" 105 byte for byte. A missing resource counts as
        // no cheer.
        const auto cheer = resources::Find("SZ", 105);
        return cheer && std::equal(cheer->begin(), cheer->end(), sound::VoiceBuffer().begin(), sound::VoiceBuffer().end());
    }

    lesson::LessonWindow* w_ = nullptr;
};

TEST_F(StrokePadTest, InOrderEachStrokeIsRedrawnNeatlyAndTheLastBringsTheStarAndTheCheer) {
    OpenShi();
    ASSERT_TRUE(w_->CheckingStrokes());
    ASSERT_EQ(w_->strokeQuiz().Character().size(), 2u);
    // A 横 written 8 pixels low counts; its neat copy lies where the child wrote it.
    Write(Lowered(kHeng, 8));
    // Being 8 pixels low does not stop the 横 from being accepted.
    EXPECT_EQ(w_->strokeQuiz().Next(), 1u);
    EXPECT_TRUE(Near(Shown().pixel(100, 94), lesson::kWrittenStroke)) << "the neat 横";
    // y=83 is where the unlowered 横 crosses x=100, and the neat copy must not be drawn there.
    EXPECT_FALSE(Near(Shown().pixel(100, 83), lesson::kWrittenStroke, 40)) << "not where the data has it";
    // The kept image carries the child's black ink, while the neat colour appears only in the
    // shown image.
    EXPECT_TRUE(Near(Kept().pixel(100, 94), QColor(Qt::black), 40)) << "the kept image is the child's own";
    EXPECT_EQ(StarPixels(Shown()), 0);
    EXPECT_FALSE(Heard());

    Write(kShu);
    EXPECT_TRUE(w_->strokeQuiz().Done());
    EXPECT_TRUE(Near(Shown().pixel(97, 150), lesson::kWrittenStroke)) << "the neat 竖";
    // More than 150 star pixels on the shown image, and none on the kept one.
    EXPECT_GT(StarPixels(Shown()), 150);
    EXPECT_EQ(StarPixels(Kept()), 0);
    EXPECT_TRUE(CheerIsTheLastVoice());
    EXPECT_TRUE(Heard());

    // More strokes after the star draw ink as always and change nothing else.
    Advance(1.5);  // the cheer ends
    Write({{30, 150}, {60, 170}});
    // After the star, ink still goes onto the kept image.
    EXPECT_TRUE(Near(Kept().pixel(45, 160), QColor(Qt::black), 60));
    EXPECT_GT(StarPixels(Shown()), 150);
    EXPECT_FALSE(Heard()) << "the cheer is not repeated";
}

TEST_F(StrokePadTest, OutOfOrderNothingIsAcceptedAndTwoMissesShowTheExpectedStrokeFaintly) {
    OpenShi();
    Write(kShu);
    EXPECT_EQ(w_->strokeQuiz().Next(), 0u);
    // A single miss leaves the shown image identical to the kept one.
    EXPECT_EQ(Shown(), Kept()) << "a miss stays as drawn, with nothing over it";
    EXPECT_FALSE(w_->strokeQuiz().Hinting());
    Write(kShu);
    // The second miss on the same stroke brings the hint.
    ASSERT_TRUE(w_->strokeQuiz().Hinting());
    const QImage hinted = Shown();
    // (140,80) lies near the 横's path but off the child's 竖, so the kept image is still white
    // there.
    const QRgb faint = hinted.pixel(140, 80);
    EXPECT_EQ(Kept().pixel(140, 80), qRgb(255, 255, 255));
    EXPECT_TRUE(qGray(faint) > 170 && qGray(faint) < 235) << "the 横 shows faintly: " << qGray(faint);
    // (22,89) sits by the 横's first point, (22,90), where the start mark is.
    EXPECT_TRUE(Near(hinted.pixel(22, 89), lesson::kPenColour, 12)) << "its start is marked";
    EXPECT_EQ(StarPixels(hinted), 0);
    EXPECT_FALSE(Heard());

    // The hinted stroke written: the hint goes, the neat 横 stays; then the 竖 finishes.
    Write(kHeng);
    EXPECT_FALSE(w_->strokeQuiz().Hinting());
    EXPECT_TRUE(Near(Shown().pixel(140, 80), lesson::kWrittenStroke));
    // Once the 横 is written, its start mark goes.
    EXPECT_FALSE(Near(Shown().pixel(22, 89), lesson::kPenColour, 40));
    Write(kShu);
    EXPECT_GT(StarPixels(Shown()), 150);
}

TEST_F(StrokePadTest, ACharacterWrittenSmallAndOffCentreCountsAndIsRedrawnWhereTheChildWroteIt) {
    OpenShi();
    // 十 at 60 % of the pad, 24 pixels up and left of its middle.
    const std::vector<QPoint> heng = Placed(kHeng, 0.6, -24, -24), shu = Placed(kShu, 0.6, -24, -24);
    Write(heng);
    ASSERT_EQ(w_->strokeQuiz().Next(), 1u);
    // Two strokes where a full-size 竖 would stand: missed, and the hint shows the 竖 in the
    // child's small 十, its start marked there.
    Write(kShu);
    Write(kShu);
    ASSERT_TRUE(w_->strokeQuiz().Hinting());
    // The hinted 竖's start, mapped through the frame that the small 横 set. Scaled by 200, it must
    // come within 6 pixels of the child's own small 竖.
    const strokes::Point start = w_->strokeQuiz().CurrentFrame().ToBox(w_->strokeQuiz().Character()[1].front());
    EXPECT_NEAR(start.x * 200, shu.front().x(), 6);
    EXPECT_NEAR(start.y * 200, shu.front().y(), 6);
    EXPECT_TRUE(Near(Shown().pixel(qRound(start.x * 200), qRound(start.y * 200)), lesson::kPenColour, 12)) << "its start is marked";
    // (89,18) is the full-size 竖's start, and it must not be marked.
    EXPECT_FALSE(Near(Shown().pixel(kShu.front()), lesson::kPenColour, 40)) << "not where the data has it";

    Write(shu);
    EXPECT_TRUE(w_->strokeQuiz().Done());
    EXPECT_GT(StarPixels(Shown()), 150);
    EXPECT_TRUE(Heard());
    // shu[4] and heng[4] are points on the child's strokes. The neat copies cover them, so they
    // were redrawn where the child wrote them.
    EXPECT_TRUE(Near(Shown().pixel(shu[4]), lesson::kWrittenStroke)) << "the neat 竖 on the child's";
    EXPECT_TRUE(Near(Shown().pixel(heng[4]), lesson::kWrittenStroke)) << "the neat 横 on the child's";
}

TEST_F(StrokePadTest, StrokesThatAreNotChecked) {
    OpenShi();
    struct Case {
        const char* name;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"a click without moving", [&] { Write({{50, 88}}); }},
        {"a drag with the right button", [&] { Drag(w_->pad(), Qt::RightButton, Qt::RightButton, kHeng); }},
    };
    for (const Case& c : cases) {
        c.draw();
        // Neither a click nor a right-button drag counts as a miss or moves the quiz on.
        EXPECT_EQ(w_->strokeQuiz().Misses(), 0) << c.name;
        EXPECT_EQ(w_->strokeQuiz().Next(), 0u) << c.name;
    }
    Write(kHeng);
    EXPECT_EQ(w_->strokeQuiz().Next(), 1u) << "the next real stroke is checked as the first";
}

TEST_F(StrokePadTest, ClearingAndSelectingStartTheCharacterAgain) {
    OpenShi();
    Write(kHeng);
    Write(kShu);
    ASSERT_TRUE(w_->strokeQuiz().Done());
    QTest::mouseClick(w_->findChild<QPushButton*>(QStringLiteral("clearButton")), Qt::LeftButton);
    // Clearing removes the neat strokes and the star from the shown image.
    EXPECT_EQ(Shown(), Kept());
    EXPECT_EQ(w_->strokeQuiz().Next(), 0u);
    Write(kShu);
    // After the clear, the 竖 is again a miss, because the 横 is expected first.
    EXPECT_EQ(w_->strokeQuiz().Next(), 0u) << "after clearing the 横 comes first again";
    Write(kHeng);
    EXPECT_EQ(w_->strokeQuiz().Next(), 1u);

    // 一 has one stroke: its 横 through the middle finishes it.
    w_->Next();
    // Next moves on to 一, the second entry in the list.
    ASSERT_EQ(w_->characters().List(w_->characters().ListIndex()), QStringLiteral("一"));
    EXPECT_EQ(w_->strokeQuiz().Character().size(), 1u);
    EXPECT_EQ(Shown(), Kept());
    // A single 横 through the pad's middle finishes 一.
    Write({{20, 104}, {60, 102}, {100, 100}, {140, 100}, {180, 98}});
    EXPECT_TRUE(w_->strokeQuiz().Done());
    EXPECT_GT(StarPixels(Shown()), 150);
}

TEST_F(StrokePadTest, TheSwitchInTheConfigFolder) {
    struct Case {
        const char* name;
        std::optional<QString> file;
        bool checking;
        int errorBoxes;
    };
    const Case cases[] = {
        {"no file", std::nullopt, true, 0},
        {"on", QStringLiteral("on"), true, 0},
        {"off", QStringLiteral("off"), false, 0},
        {"Off with spaces", QStringLiteral("  Off "), false, 0},
        {"something else", QStringLiteral("maybe"), true, 1},
        {"an empty file", QString(), true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = app() / "config" / "strokes.ini";
        fs::remove(file);
        // An empty QString means a zero-byte file, written directly with WriteBytes. Any other
        // text goes through WriteConfigFile.
        if (c.file && c.file->isEmpty()) {
            WriteBytes(file, "");
        } else if (c.file) {
            WriteConfigFile("strokes.ini", *c.file);
        }
        dialogs().ClearLog();
        // The window is opened afresh for each case, after that case's file is in place.
        OpenShi();
        EXPECT_EQ(w_->CheckingStrokes(), c.checking);
        EXPECT_EQ(ErrorBoxes(), c.errorBoxes);
        // Even after an error box, the window goes on loading its first character.
        EXPECT_EQ(w_->characters().ListIndex(), 0) << "loading goes on";
        Write(kHeng);
        Write(kShu);
        EXPECT_EQ(StarPixels(Shown()) > 0, c.checking);
        EXPECT_TRUE(Near(Kept().pixel(100, 86), QColor(Qt::black), 40)) << "free writing draws as ever";
        // The window is closed and dropped, so the next case opens a new one that reads its own
        // switch file.
        w_->Return();
        DropUnloadedWindows();
    }
}

TEST_F(StrokePadTest, ACharacterWithoutStrokeDataIsWrittenFreely) {
    // 鑫 stands in no list, so the program carries no strokes for it.
    WriteList(1, {"104,鑫", "101,一"});
    OpenShi();
    ASSERT_EQ(w_->characters().List(0), QStringLiteral("鑫"));
    // The quiz for 鑫 has no strokes.
    EXPECT_TRUE(w_->strokeQuiz().Character().empty());
    Write(kHeng);
    Write(kShu);
    Write(kShu);
    // Three strokes, with no marks, no hint and no star.
    EXPECT_EQ(Shown(), Kept()) << "no marks, no hint, no star";
    EXPECT_TRUE(Near(Kept().pixel(100, 86), QColor(Qt::black), 40));
    EXPECT_EQ(ErrorBoxes(), 0);
    w_->Next();
    // 一 is checked again.
    EXPECT_EQ(w_->strokeQuiz().Character().size(), 1u) << "the next character is checked again";
}

TEST_F(StrokePadTest, SavingKeepsTheChildsOwnDrawingWithoutTheMarks) {
    OpenShi();
    Write(Lowered(kHeng, 8));
    Write(kShu);
    ASSERT_GT(StarPixels(Shown()), 150);
    const fs::path file = app() / "shi.bmp";
    dialogs().QueueFile(QString::fromStdString(file.string()));
    w_->SavePad();
    const QImage saved(QString::fromStdString(file.string()));
    ASSERT_EQ(saved.size(), QSize(200, 200));
    // The file is the kept image, so it has the child's ink but neither the neat strokes nor the
    // star.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), Kept().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(StarPixels(saved), 0);
}

// The learning record of what the child writes on the pad, and the stars beside it.
class RecordPadTest : public StrokePadTest {
protected:
    // The record is read from config/record.sqlite in the app folder.
    fs::path RecordFile() { return app() / "config" / "record.sqlite"; }
    std::vector<record::Attempt> Attempts(const QString& character) {
        // Each call opens the record file again, so it reads whatever the window has written by
        // then.
        record::Record r(RecordFile());
        return r.AttemptsOf(character);
    }
};

TEST_F(RecordPadTest, EachCharacterWrittenIsOneAttemptAndTheStarsFollowItsState) {
    OpenShi();
    EXPECT_EQ(w_->stars().Stars(), 0);
    // A character never written has zero stars, and the widget's accessible name is "没写过".
    EXPECT_EQ(w_->stars().accessibleName(), QStringLiteral("没写过"));
    // Two misses on the first stroke (the second brings the hint), then both strokes.
    Write(kShu);
    Write(kShu);
    Write(kHeng);
    // The 横 after the hint is not yet a finished attempt.
    EXPECT_EQ(w_->stars().Stars(), 0) << "nothing is counted half way";
    Write(kShu);
    // The first finished attempt gives one star.
    EXPECT_EQ(w_->stars().Stars(), 1);
    EXPECT_EQ(w_->stars().accessibleName(), QStringLiteral("学习中"));
    // Clean this time: one clean day, two stars, still 学习中.
    QTest::mouseClick(w_->findChild<QPushButton*>(QStringLiteral("clearButton")), Qt::LeftButton);
    Write(kHeng);
    Write(kShu);
    // A clean finish gives two stars.
    EXPECT_EQ(w_->stars().Stars(), 2);
    EXPECT_EQ(w_->stars().accessibleName(), QStringLiteral("学习中"));
    // Half written, then cleared; half written, then the next character; half written, then
    // the window closes. A click on the pad alone is no attempt.
    QTest::mouseClick(w_->findChild<QPushButton*>(QStringLiteral("clearButton")), Qt::LeftButton);
    // A click alone starts no attempt, so no entry appears for it below.
    Write({{50, 88}});
    QTest::mouseClick(w_->findChild<QPushButton*>(QStringLiteral("clearButton")), Qt::LeftButton);
    Write(kHeng);
    QTest::mouseClick(w_->findChild<QPushButton*>(QStringLiteral("clearButton")), Qt::LeftButton);
    Write(kShu);
    // The attempt with one miss on the 竖 ends because another character is selected.
    w_->Next();
    EXPECT_EQ(w_->stars().Stars(), 0) << "一 was never written";
    w_->Previous();
    // Back on 十, its two stars return.
    EXPECT_EQ(w_->stars().Stars(), 2);
    Write(kHeng);
    // The 横 written just before Return ends in WindowClosed.
    w_->Return();
    DropUnloadedWindows();

    // Five attempts, in the order they were made. The click is not among them.
    const std::vector<record::Attempt> shi = Attempts(QStringLiteral("十"));
    struct Expected {
        record::Ending ending;
        std::vector<int> misses;
        int hints;
    };
    // The first attempt had two misses on stroke 0 and one hint. The fourth had one miss from the
    // lone 竖.
    const Expected expected[] = {
        {record::Ending::Finished, {2, 0}, 1},
        {record::Ending::Finished, {0, 0}, 0},
        {record::Ending::Cleared, {0, 0}, 0},
        {record::Ending::OtherSelection, {1, 0}, 0},
        {record::Ending::WindowClosed, {0, 0}, 0},
    };
    ASSERT_EQ(shi.size(), std::size(expected));
    for (std::size_t i = 0; i < shi.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shi[i].ending, expected[i].ending);
        EXPECT_EQ(shi[i].misses, expected[i].misses);
        EXPECT_EQ(shi[i].hints, expected[i].hints);
        EXPECT_EQ(shi[i].strokes, 2);
        EXPECT_EQ(shi[i].grade, 1);
        EXPECT_EQ(shi[i].listId, QStringLiteral("104"));
        EXPECT_EQ(shi[i].place, record::Place::Lesson);
        // An attempt never ends before it starts.
        EXPECT_LE(shi[i].started, shi[i].ended);
    }
    // Nothing was ever written on 一, so it has no attempts.
    EXPECT_TRUE(Attempts(QStringLiteral("一")).empty());
    EXPECT_EQ(ErrorBoxes(), 0);
}

TEST_F(RecordPadTest, CleanOnAnEarlierDayAndAgainTodayIsThreeStars) {
    {
        record::Record r(RecordFile());
        record::Attempt yesterday;
        yesterday.character = QStringLiteral("十");
        yesterday.grade = 1;
        yesterday.listId = QStringLiteral("104");
        // Exactly 86 400 000 ms, or 24 hours, before now, on the same line as started and ended.
        yesterday.ended = yesterday.started = QDateTime::currentMSecsSinceEpoch() - 86400000;
        yesterday.strokes = 2;
        yesterday.misses = {0, 0};
        // The Record is closed at the end of this block, before the window opens it.
        r.Add(yesterday);
    }
    OpenShi();
    // One clean attempt from the day before already counts as two stars.
    EXPECT_EQ(w_->stars().Stars(), 2);
    Write(kHeng);
    Write(kShu);
    EXPECT_EQ(w_->stars().Stars(), 3);
    // Clean on an earlier day and again today gives three stars, named "会写".
    EXPECT_EQ(w_->stars().accessibleName(), QStringLiteral("会写"));
}

TEST_F(RecordPadTest, TheStarsStandWhereNoOtherControlDoes) {
    OpenShi();
    const QRect stars = w_->stars().geometry();
    // The stars lie wholly inside Pic.
    EXPECT_TRUE(w_->Pic().rect().contains(stars));
    for (QWidget* other : w_->Pic().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Only the visible direct children of Pic are checked, apart from the stars themselves.
        if (other == &w_->stars() || !other->isVisible()) continue;
        EXPECT_FALSE(other->geometry().intersects(stars)) << other->metaObject()->className() << " "
                                                         << other->objectName().toStdString();
    }
}

TEST_F(RecordPadTest, WithTheCheckingOffNothingIsRecorded) {
    WriteConfigFile("strokes.ini", QStringLiteral("off"));
    OpenShi();
    Write(kHeng);
    Write(kShu);
    w_->Return();
    DropUnloadedWindows();
    EXPECT_TRUE(Attempts(QStringLiteral("十")).empty());
    EXPECT_EQ(ErrorBoxes(), 0);
}

TEST_F(RecordPadTest, AFailedWriteIsToldOnceAWindowAndThePadGoesOn) {
    OpenShi();
    {
        // The journal may not grow: every write fails, as on a full disk.
        const fs::path journal = RecordFile().string() + "-wal";
        // The limit is the journal's present size, or 0 when it does not exist yet, so writes that
        // would grow it fail.
        FileSizeLimit full(fs::exists(journal) ? fs::file_size(journal) : 0);
        for (int i = 0; i < 3; ++i) {
            Write(kHeng);
            Write(kShu);
            ASSERT_TRUE(w_->strokeQuiz().Done());
            QTest::mouseClick(w_->findChild<QPushButton*>(QStringLiteral("clearButton")), Qt::LeftButton);
            // The attempt is flushed, and WaitFor gives the error box up to 2000 before the next
            // round.
            w_->learningRecord()->Flush();
            WaitFor([&] { return ErrorBoxes() > 0; }, 2000);
        }
    }
    // This runs after the limit's block has ended, so events still pending are handled before
    // counting the boxes.
    QCoreApplication::processEvents();
    // Three failed writes in one window give a single box.
    ASSERT_EQ(ErrorBoxes(), 1);
    EXPECT_TRUE(dialogs().shown().back().text.contains(QStringLiteral("磁盘已满")));
    // The failed writes do not stop the window from counting stars.
    EXPECT_EQ(w_->stars().Stars(), 2) << "the window still counts what was written";
}

TEST_F(RecordPadTest, AFolderInTheRecordsPlaceIsToldInTheErrorBox) {
    // A folder stands where the record file should be.
    fs::create_directory(RecordFile());
    OpenShi();
    ASSERT_EQ(ErrorBoxes(), 1);
    // The box shown on opening names the learning record.
    EXPECT_TRUE(dialogs().shown().front().text.contains(QStringLiteral("学习记录")));
    Write(kHeng);
    Write(kShu);
    EXPECT_EQ(w_->strokeQuiz().Done(), true) << "the pad checks as ever";
    EXPECT_EQ(ErrorBoxes(), 1) << "told once";
}

TEST(StrokeMarks, TheNeatStrokesTakeTheColourInWhichTheMoviesLeaveTheirWrittenStrokes) {
    // Every stroke of a movie is a shape filled in one colour, which a colour transform tints
    // while it is written and lets show once it is done.
    QFile f(QString::fromStdString(MovieFile(1, 104).string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const swf::Movie movie = swf::Read({reinterpret_cast<const std::byte*>(bytes.data()), static_cast<std::size_t>(bytes.size())});
    std::map<std::tuple<int, int, int>, int> fills;
    for (const swf::Tag& tag : movie.tags) {
        if (const auto* shape = std::get_if<swf::DefineShape>(&tag)) {
            // Counts each fill colour across every DefineShape in the movie for 十.
            for (const swf::FillStyle& fill : shape->styles.fills) ++fills[{fill.color.r, fill.color.g, fill.color.b}];
        }
    }
    ASSERT_FALSE(fills.empty());
    // The most frequent fill colour must be lesson::kWrittenStroke.
    const auto most = std::max_element(fills.begin(), fills.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const auto [r, g, b] = most->first;
    EXPECT_EQ(QColor(r, g, b), lesson::kWrittenStroke);
}

}  // namespace
}  // namespace kiwaro::testing
