// The dictation window offscreen: the round from the real record file, the movie's voice in the
// mix, 十 written from memory with the simulated mouse, misses, "不会写", the result, and the
// attempts the record keeps.
#include <QDateTime>
#include <QTest>

#include "lesson/dictation/dictation.h"
#include "lesson/dictation/dictation_window.h"
#include "record/record.h"
#include "shell/windows.h"
#include "tests/lesson/lesson_fixture.h"

namespace kiwaro::testing {
namespace {

// 十 on the 200-pixel pad: the 横 from left to right, then the 竖 from top to bottom.
const std::vector<QPoint> kHeng{{22, 90}, {45, 89}, {70, 88}, {100, 86}, {130, 85}, {160, 84}, {182, 83}};
// Points run down near x 90 to 99 and cross kHeng near the middle; each vector is drawn as one
// drag.
const std::vector<QPoint> kShu{{89, 18}, {91, 45}, {92, 70}, {95, 100}, {96, 130}, {98, 160}, {99, 182}};

// Installs pack 1 and a list of three characters in the order 十, 一, 木, each line as id and
// character. Each test adds lesson attempts to choose which of them enter the round.
class DictationTest : public LessonTest {
protected:
    void SetUp() override {
        LessonTest::SetUp();
        // The static initializer registers the window once per process, even though SetUp runs for
        // every test.
        static const bool registered = [] {
            dictation::RegisterDictationWindow();
            return true;
        }();
        (void)registered;
        InstallPacks({1});
        WriteList(1, {"104,十", "101,一", "105,木"});
    }
    void TearDown() override {
        // Unloads the window so one left open does not carry into the next test.
        shell::UnloadWindow(QStringLiteral("Dictation"));
        LessonTest::TearDown();
    }

    // A finished lesson attempt an hour ago, as the lesson window keeps it.
    void WrittenInALesson(const QString& character, const QString& id, int misses) {
        record::Record r(app() / "config" / "record.sqlite");
        // The attempt lasts 5 s and ends an hour ago. {misses, 0} holds one miss count per stroke.
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
        r.Add({character, 1, id, record::Place::Lesson, now - 5000, now, 2, {misses, 0}, 0, record::Ending::Finished});
    }
    std::vector<record::Attempt> Kept(const QString& character) {
        // Opens the record file afresh for each read, so it sees whatever the window has saved.
        return record::Record(app() / "config" / "record.sqlite").AttemptsOf(character);
    }
    dictation::DictationWindow& OpenDictation() {
        // dynamic_cast on a reference throws if the shown window is not a DictationWindow.
        w_ = &dynamic_cast<dictation::DictationWindow&>(shell::ShowWindow(QStringLiteral("Dictation")));
        return *w_;
    }
    void Write(const std::vector<QPoint>& points) { Drag(w_->pad(), Qt::LeftButton, Qt::LeftButton, points); }
    // Advances simulated time and reports whether the mixed output's peak rose above 0.01.
    bool Heard(double seconds = 0.4) { return Peak(Advance(seconds)) > 0.01f; }

    dictation::DictationWindow* w_ = nullptr;
};

TEST_F(DictationTest, WithNothingWrittenInALessonABoxSaysSoAndTheWindowGoesBackToTheMenu) {
    OpenDictation();
    // No lesson attempts exist, so the round is empty and the window unloads itself.
    EXPECT_TRUE(w_->Round().empty());
    ASSERT_TRUE(WaitFor([] { return shell::LoadedWindow(QStringLiteral("Dictation")) == nullptr; }));
    ASSERT_EQ(dialogs().shown().size(), 1u);
    // Exactly one information box, whose text names the lesson (识字课).
    EXPECT_TRUE(dialogs().shown()[0].text.contains(QStringLiteral("识字课")));
    EXPECT_EQ(dialogs().shown()[0].style, kIconInformation);
    // After the box, the Word window is loaded instead.
    EXPECT_NE(shell::LoadedWindow(QStringLiteral("Word")), nullptr);
}

TEST_F(DictationTest, ARoundHeardWrittenCleanAndGivenUpEndsWithTheResultAndTheRecordKeepsBoth) {
    WrittenInALesson(QStringLiteral("一"), QStringLiteral("101"), 0);
    WrittenInALesson(QStringLiteral("十"), QStringLiteral("104"), 1);
    OpenDictation();
    EXPECT_EQ(w_->windowTitle(), QStringLiteral("Kiwaro→听写练习"));
    EXPECT_EQ(w_->pad().accessibleName(), QStringLiteral("写字板"));
    ASSERT_EQ(w_->Round().size(), 2u);
    // Only 十 and 一 were written in lessons, so 木 is left out. 十 comes first by list order even
    // though 一 was added first.
    EXPECT_EQ(w_->Round()[0].entry.character, U'十') << "in list order";
    EXPECT_TRUE(w_->voice().Has());
    EXPECT_TRUE(Heard()) << "the movie's voice speaks the character";
    EXPECT_FALSE(w_->movie().isVisible()) << "the movie itself stays hidden";
    EXPECT_FALSE(w_->nextButton().isEnabled());

    Write(kHeng);
    Write(kShu);
    EXPECT_TRUE(w_->strokeQuiz().Done());
    // A clean write shows the star on the pad.
    EXPECT_GT(StarPixels(w_->pad().ShownImage()), 150);
    EXPECT_TRUE(w_->nextButton().isEnabled());
    Advance(2);

    w_->NextCharacter();
    EXPECT_EQ(w_->Current(), 1);
    EXPECT_EQ(StarPixels(w_->pad().ShownImage()), 0) << "a fresh pad";
    // Giving up shows the answer movie, and no temporary movie file may be left behind.
    QTest::mouseClick(w_->findChild<QPushButton*>(QStringLiteral("giveUpButton")), Qt::LeftButton);
    EXPECT_TRUE(w_->AnswerShown());
    EXPECT_TRUE(w_->movie().isVisible());
    EXPECT_FALSE(w_->movie().Movie().isEmpty());
    EXPECT_FALSE(TempSwfLeft());

    w_->NextCharacter();
    ASSERT_TRUE(w_->ShowingResult());
    const QString result = w_->resultLabel().accessibleName();
    // The result names 十 with a star, 一 as answered, and the time taken.
    EXPECT_TRUE(result.contains(QStringLiteral("十 ★"))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("一 答案"))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("用时"))) << result.toStdString();
    EXPECT_FALSE(w_->pad().isVisible());

    w_->Return();
    // The record is read only after the window has been returned and dropped.
    DropUnloadedWindows();
    const std::vector<record::Attempt> shi = Kept(QStringLiteral("十"));
    // Two attempts: the lesson one added above and the new dictation one.
    ASSERT_EQ(shi.size(), 2u);
    EXPECT_EQ(shi[1].place, record::Place::Dictation);
    EXPECT_EQ(shi[1].ending, record::Ending::Finished);
    // No miss on either stroke, and listId comes from the list line "104,十".
    EXPECT_EQ(shi[1].misses, (std::vector<int>{0, 0}));
    EXPECT_EQ(shi[1].listId, QStringLiteral("104"));
    const std::vector<record::Attempt> yi = Kept(QStringLiteral("一"));
    ASSERT_EQ(yi.size(), 2u);
    EXPECT_EQ(yi[1].place, record::Place::Dictation);
    // Giving up is kept as Answered.
    EXPECT_EQ(yi[1].ending, record::Ending::Answered);
}

TEST_F(DictationTest, ThreeMissesOnOneStrokeShowTheAnswerAndAFinishWithMissesGetsNoStar) {
    WrittenInALesson(QStringLiteral("十"), QStringLiteral("104"), 0);
    WrittenInALesson(QStringLiteral("一"), QStringLiteral("101"), 0);
    OpenDictation();
    ASSERT_EQ(w_->Round().size(), 2u);
    // 十: the 竖 first is out of order; a miss, then written right: finished, no star, no cheer.
    Write(kShu);
    Write(kHeng);
    Write(kShu);
    ASSERT_TRUE(w_->strokeQuiz().Done());
    EXPECT_EQ(StarPixels(w_->pad().ShownImage()), 0);
    // Finishing with any miss loses the star.
    EXPECT_FALSE(w_->Results().back().star);
    Advance(2);

    w_->NextCharacter();
    // 一 has one stroke; three 竖 miss it three times.
    Write(kShu);
    Write(kShu);
    // Two misses on one stroke only hint; the third shows the answer.
    EXPECT_FALSE(w_->AnswerShown()) << "two misses only hint";
    EXPECT_TRUE(w_->strokeQuiz().Hinting());
    Write(kShu);
    EXPECT_TRUE(w_->AnswerShown());
    EXPECT_TRUE(w_->movie().isVisible());
    Write(kHeng);
    // Once the answer shows, even the right stroke does not finish the quiz.
    EXPECT_FALSE(w_->strokeQuiz().Done()) << "the pad checks nothing once the answer shows";

    w_->Return();
    DropUnloadedWindows();
    const std::vector<record::Attempt> shi = Kept(QStringLiteral("十"));
    EXPECT_EQ(shi.back().misses, (std::vector<int>{1, 0}));
    EXPECT_EQ(shi.back().ending, record::Ending::Finished);
    const std::vector<record::Attempt> yi = Kept(QStringLiteral("一"));
    EXPECT_EQ(yi.back().misses, (std::vector<int>{3}));
    // One hint, from the two misses, is kept with the three misses.
    EXPECT_EQ(yi.back().hints, 1) << "the stroke's hint after two misses";
    EXPECT_EQ(yi.back().ending, record::Ending::Answered);
}

TEST_F(DictationTest, SayAgainSpeaksOnceMoreAfterTheVoiceHasEnded) {
    WrittenInALesson(QStringLiteral("十"), QStringLiteral("104"), 0);
    OpenDictation();
    ASSERT_GT(w_->voice().Seconds(), 0.5);
    // Waits half a second past the end of the voice, so nothing should be heard.
    Advance(w_->voice().Seconds() + 0.5);
    EXPECT_FALSE(Heard());
    QTest::mouseClick(w_->findChild<QPushButton*>(QStringLiteral("againButton")), Qt::LeftButton);
    EXPECT_TRUE(Heard());
}

TEST_F(DictationTest, TheReadingIsAHintThatStillLeavesTheStar) {
    WrittenInALesson(QStringLiteral("十"), QStringLiteral("104"), 0);
    OpenDictation();
    EXPECT_FALSE(w_->readingLabel().isVisible());
    QTest::mouseClick(w_->findChild<QPushButton*>(QStringLiteral("readingButton")), Qt::LeftButton);
    // The reading stays hidden until asked for, then shows the pinyin.
    EXPECT_EQ(w_->readingLabel().Caption(), QStringLiteral("shí"));
    Write(kHeng);
    Write(kShu);
    EXPECT_TRUE(w_->Results().back().star) << "written without a miss";
    w_->Return();
    DropUnloadedWindows();
    // Asking for the reading counts as one hint but, unlike a miss, keeps the star.
    EXPECT_EQ(Kept(QStringLiteral("十")).back().hints, 1);
}

TEST_F(DictationTest, ClosingTheWindowMidCharacterKeepsTheAttemptAsUnfinished) {
    WrittenInALesson(QStringLiteral("十"), QStringLiteral("104"), 0);
    OpenDictation();
    Write(kHeng);
    // Closing mid-character still keeps a second attempt, ended as WindowClosed.
    w_->close();
    DropUnloadedWindows();
    const std::vector<record::Attempt> shi = Kept(QStringLiteral("十"));
    ASSERT_EQ(shi.size(), 2u);
    EXPECT_EQ(shi[1].ending, record::Ending::WindowClosed);
}

}  // namespace
}  // namespace kiwaro::testing
