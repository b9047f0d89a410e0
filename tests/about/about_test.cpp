// The about window, opened from the real main menu: its controls and texts, and its music on a
// virtual clock that fires the two timers' ticks as real time would and moves the null audio
// output along with them. No test runs the event loop while the window is open, so the window's
// real timers never get to tick: every tick comes from the virtual clock.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPointer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "about/about.h"
#include "about/about_window.h"
#include "platform/audio/output.h"
#include "platform/audio/wave_player.h"
#include "platform/fileattr/fileattr.h"
#include "platform/mci/mci.h"
#include "platform/resources/resources.h"
#include "shell/menu/menu.h"
#include "shell/windows.h"
#include "tests/shell/qt_app.h"
#include "tests/sound/virtual_time.h"
#include "tests/support/file_size_limit.h"

namespace kiwaro::testing {
namespace {

namespace fs = std::filesystem;
using about::About;
using shell::LoadedWindow;

class AboutTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        auto output = std::make_unique<audio::NullOutput>();
        output_ = output.get();
        audio::InstallOutput(std::move(output));
        menu::RegisterMainMenu();
        about::RegisterAboutWindow();
        shell::SetOnLastWindowUnloaded([this] { ++programEnds_; });
    }
    void TearDown() override {
        for (const char* name : {"About", "Word"}) shell::UnloadWindow(QString::fromLatin1(name));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        audio::PlaySound(nullptr, 0, 0);
        audio::InstallOutput(nullptr);
        ShellTest::TearDown();
    }

    // The way a child gets there: the menu, then its "关于软件" button. The clock starts anew.
    About& OpenFromMenu() {
        if (!LoadedWindow(QStringLiteral("Word"))) shell::ShowWindow(QStringLiteral("Word"));
        auto* button = LoadedWindow(QStringLiteral("Word"))->findChild<shell::Button*>(QStringLiteral("aboutButton"));
        EXPECT_EQ(button->text(), QStringLiteral("关于软件"));
        button->click();
        EXPECT_EQ(LoadedWindow(QStringLiteral("Word")), nullptr);
        now_ = lastPoll_ = lastStart_ = 0;
        About* window = about();
        EXPECT_NE(window, nullptr);
        return *window;
    }
    About* about() { return dynamic_cast<About*>(LoadedWindow(QStringLiteral("About"))); }

    // Lets `seconds` of virtual time pass: each enabled timer ticks once its interval has passed
    // since it last ticked (or since the opening), the start timer first when both are due.
    void Run(double seconds) {
        const long end = now_ + std::lround(seconds * 1000);
        while (About* w = about()) {
            const long start = w->startTimer().Enabled() ? lastStart_ + w->startTimer().Interval() : LONG_MAX;
            const long poll = w->musicPoll().Enabled() ? lastPoll_ + w->musicPoll().Interval() : LONG_MAX;
            const long next = std::min(start, poll);
            if (next > end) break;
            AdvanceTo(next);
            if (next == start) {
                lastStart_ = next;
                w->startTimer().onTimer();
            }
            if (next == poll) {
                lastPoll_ = next;
                w->musicPoll().onTimer();
            }
        }
        AdvanceTo(end);
    }
    // The loudest sample of the next `seconds`.
    float PeakOfNext(double seconds) {
        std::vector<float> mix;
        output_->Advance(static_cast<std::size_t>(seconds * 44100), &mix);
        return Peak(mix);
    }
    // What the music device says ("playing", "stopped" …), or empty when none is open.
    std::string MusicMode() {
        char reply[64] = {};
        const std::string command = "status \"" + MusicFile().string() + "\" mode";
        return mci::SendString(command, reply, sizeof reply) == 0 ? std::string(reply) : std::string();
    }
    fs::path MusicFile() { return app() / "temp.mid"; }
    // Makes the next write of the music file fail: its name leads into a folder that is not there.
    // No music file, and none can be written (as on a full disk) until MendMusicFile.
    void BreakMusicFile() {
        fs::remove(MusicFile());
        broken_.emplace(1024);
    }
    void MendMusicFile() { broken_.reset(); }
    int ErrorBoxes() { return static_cast<int>(dialogs().shown().size()); }

    audio::NullOutput* output_ = nullptr;
    int programEnds_ = 0;
    std::optional<FileSizeLimit> broken_;
    long now_ = 0, lastPoll_ = 0, lastStart_ = 0;  // virtual milliseconds since the opening

private:
    void AdvanceTo(long ms) {
        const auto frames = [](long at) { return static_cast<std::size_t>(at) * 441 / 10; };
        output_->Advance(frames(ms) - frames(now_));
        now_ = ms;
    }
};

TEST_F(AboutTest, ControlsTextsAndPlaces) {
    About& w = OpenFromMenu();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kiwaro"));
    EXPECT_EQ(w.Pic().size(), QSize(802, 602));  // 12030 × 9030 twips: the panel keeps its border
    EXPECT_FALSE(w.Pic().styleSheet().isEmpty());
    EXPECT_EQ(ErrorBoxes(), 0);

    struct Place {
        QWidget* control;
        QRect pixels;  // inside the panel's one-pixel border
    };
    const Place places[] = {
        {&w.banner(), {161, 1, 500, 75}},     {&w.description(), {97, 105, 617, 159}},
        {&w.maker(), {97, 297, 617, 125}},   {&w.returnButton(), {713, 449, 70, 25}},
        {&w.backmid(), {1, 1, 6, 12}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.control->objectName().toStdString());
        EXPECT_EQ(p.control->geometry(), p.pixels);
    }
    EXPECT_EQ(w.banner().pixmap().size(), QSize(500, 75));
    // The notice grows to its one line from its place at 120, 8760 twips.
    EXPECT_EQ(w.notice().pos(), QPoint(9, 585));
    EXPECT_GE(w.notice().width(), 570);
    EXPECT_LE(w.notice().geometry().bottom(), 601);
    EXPECT_FALSE(w.notice().wordWrap());
    EXPECT_TRUE(w.notice().Caption().contains(QStringLiteral("Kiwaro")));
    EXPECT_TRUE(w.notice().Caption().contains(QStringLiteral("1.0")));

    EXPECT_EQ(w.description().Caption(),
              QStringLiteral("   《Kiwaro》是一款完全免费，操作简单，内容丰富的专业级的多媒体识字软件。2500个动画语音汉字，"
                             "涵盖了小学课本全部汉字。按照人教版教学大纲分成1-6个等级，分别对应1-6年级的小学生，学龄前的孩子可"
                             "以学习一年级的所有汉字。软件具有练写汉字、组词、查询汉字、调整汉字出现的先后顺序、删除汉字等功能。"
                             "人性化的设置，可以自定义宝贝的名字和大头贴使之出现在软件中。使用本软件可以大大地提高孩子的识字速度"
                             "和书写能力,是所有需要学习汉字人士的好帮手。"));
    EXPECT_TRUE(w.maker().Caption().startsWith(QStringLiteral("   Kiwaro")));
    EXPECT_TRUE(w.maker().Caption().contains(QStringLiteral("免费")));
    for (shell::Label* paragraph : {&w.description(), &w.maker()}) {
        SCOPED_TRACE(paragraph->objectName().toStdString());
        EXPECT_EQ(paragraph->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        EXPECT_EQ(paragraph->font().family(), QStringLiteral("楷体_GB2312"));
        EXPECT_EQ(QFontInfo(paragraph->font()).family(), QStringLiteral("AR PL KaitiM GB"));
        EXPECT_DOUBLE_EQ(paragraph->font().pointSizeF(), 14.25);
        EXPECT_TRUE(paragraph->font().bold());
        EXPECT_TRUE(paragraph->wordWrap());
        EXPECT_TRUE(paragraph->testAttribute(Qt::WA_TranslucentBackground));
        // The whole paragraph fits its place: nothing is cut off at the bottom.
        EXPECT_LE(paragraph->heightForWidth(paragraph->width()), paragraph->height());
    }

    EXPECT_EQ(w.returnButton().text(), QStringLiteral("返回主界面"));
    EXPECT_EQ(w.returnButton().cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(w.returnButton().cursor().hotSpot(), QPoint(6, 2));
    EXPECT_TRUE(w.backmid().isHidden());
    EXPECT_EQ(w.backmid().Caption(), QString());
    EXPECT_EQ(w.StartTicks(), 0);
    EXPECT_TRUE(w.musicPoll().Enabled());
    EXPECT_EQ(w.musicPoll().Interval(), 2000);
    EXPECT_TRUE(w.startTimer().Enabled());
    EXPECT_EQ(w.startTimer().Interval(), 1000);

    // The button neither speaks nor takes the focus under the mouse.
    w.returnButton().setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(w.returnButton().onMouseMove);
    EXPECT_EQ(PeakOfNext(0.3), 0.0f);
}

TEST_F(AboutTest, LeavingWithinTwoSecondsWritesNoFileAndPlaysNothing) {
    struct Case {
        const char* how;
        bool returnButton;  // otherwise the window is closed by the system's close command
        int programEnds;
    };
    const Case cases[] = {{"the return button", true, 0}, {"the close command", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        programEnds_ = 0;
        About& w = OpenFromMenu();
        Run(1.9);  // the first start tick and no poll yet
        EXPECT_EQ(w.backmid().Caption(), QStringLiteral("0"));
        EXPECT_TRUE(w.startTimer().Enabled());
        const QPointer<About> leaving(&w);
        if (c.returnButton) {
            w.returnButton().click();
        } else {
            w.close();
        }
        EXPECT_EQ(about(), nullptr);
        // Until the object goes, its timers stand still: no late tick can start the music.
        ASSERT_FALSE(leaving.isNull());
        EXPECT_FALSE(leaving->musicPoll().Enabled());
        EXPECT_FALSE(leaving->startTimer().Enabled());
        EXPECT_EQ(LoadedWindow(QStringLiteral("Word")) != nullptr, c.returnButton);
        EXPECT_EQ(programEnds_, c.programEnds);
        EXPECT_FALSE(fs::exists(MusicFile()));
        EXPECT_EQ(MusicMode(), "");
        EXPECT_EQ(PeakOfNext(3.0), 0.0f);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(leaving.isNull());
        EXPECT_EQ(ErrorBoxes(), 0);
    }
}

TEST_F(AboutTest, TheMusicStartsOnTheSecondStartTick) {
    About& w = OpenFromMenu();
    Run(1.0);
    EXPECT_EQ(w.backmid().Caption(), QStringLiteral("0"));
    EXPECT_EQ(w.StartTicks(), 1);
    EXPECT_TRUE(w.startTimer().Enabled());
    Run(0.999);
    EXPECT_FALSE(fs::exists(MusicFile()));
    EXPECT_EQ(w.Music().MusicPath(), "");
    EXPECT_EQ(MusicMode(), "");

    Run(0.001);  // 2 seconds: the second start tick, and the first poll after it
    EXPECT_EQ(w.backmid().Caption(), QStringLiteral("1"));
    EXPECT_EQ(w.StartTicks(), 2);
    EXPECT_FALSE(w.startTimer().Enabled());
    EXPECT_TRUE(w.musicPoll().Enabled());
    EXPECT_EQ(ReadBytes(MusicFile()), testing::ResourceBytes("MID", about::kAboutTuneId));
    EXPECT_TRUE(fileattr::IsHidden(MusicFile()));
    EXPECT_EQ(w.Music().MusicPath(), MusicFile().string());
    EXPECT_EQ(MusicMode(), "playing");
    EXPECT_GT(PeakOfNext(1.0), 0.01f);

    // The start timer never ticks again, and the polls leave a playing tune alone.
    const auto written = fs::last_write_time(MusicFile());
    Run(9.0);
    EXPECT_EQ(w.StartTicks(), 2);
    EXPECT_EQ(w.backmid().Caption(), QStringLiteral("1"));
    EXPECT_EQ(fs::last_write_time(MusicFile()), written);
    EXPECT_EQ(MusicMode(), "playing");
    EXPECT_EQ(ErrorBoxes(), 0);
}

TEST_F(AboutTest, AFinishedTuneIsRestartedByThePollWithTheFileWrittenAgain) {
    About& w = OpenFromMenu();
    Run(2.0);
    ASSERT_EQ(MusicMode(), "playing");
    // Another tune on disk shows when the file is written again.
    const std::string other = testing::ResourceBytes("MID", 104);
    WriteBytes(MusicFile(), other);

    long ended = 0;
    while (MusicMode() == "playing" && now_ < 300000) Run(0.1);
    ASSERT_EQ(MusicMode(), "stopped");
    ended = now_;
    EXPECT_GT(ended, 20000);  // the tune played on for a while first
    EXPECT_EQ(ReadBytes(MusicFile()), other) << "a poll wrote the file while the tune played";
    while (MusicMode() == "stopped" && now_ < ended + 5000) Run(0.1);
    EXPECT_EQ(MusicMode(), "playing");
    EXPECT_LE(now_ - ended, 2000) << "the silence between two plays lasted longer than a poll period";
    EXPECT_EQ(ReadBytes(MusicFile()), testing::ResourceBytes("MID", about::kAboutTuneId));
    EXPECT_TRUE(fileattr::IsHidden(MusicFile()));
    EXPECT_GT(PeakOfNext(1.0), 0.01f);
    EXPECT_TRUE(w.musicPoll().Enabled());
    EXPECT_EQ(ErrorBoxes(), 0);
}

TEST_F(AboutTest, AFailedRestartIsTriedAgainByEveryPollWithoutAMessage) {
    OpenFromMenu();
    Run(2.0);
    while (MusicMode() == "playing" && now_ < 300000) Run(0.1);
    ASSERT_EQ(MusicMode(), "stopped");
    BreakMusicFile();
    Run(6.0);  // three polls, each failing at the missing file
    EXPECT_EQ(MusicMode(), "stopped");
    EXPECT_EQ(ErrorBoxes(), 0);
    MendMusicFile();
    Run(2.0);
    EXPECT_EQ(MusicMode(), "playing");
    EXPECT_EQ(ReadBytes(MusicFile()), testing::ResourceBytes("MID", about::kAboutTuneId));
}

TEST_F(AboutTest, AFailedWriteWithNoEarlierFileLeavesTheWindowSilent) {
    About& w = OpenFromMenu();  // the tune is written at the second start tick, after the skin
    BreakMusicFile();
    Run(2.0);
    EXPECT_FALSE(w.startTimer().Enabled());
    EXPECT_FALSE(fs::exists(MusicFile()));
    EXPECT_EQ(w.Music().MusicPath(), "") << "the music was started without a file";
    Run(6.0);
    EXPECT_EQ(w.Music().ModeReply(), std::string(255, '\0'));
    EXPECT_EQ(PeakOfNext(1.0), 0.0f);
    EXPECT_EQ(ErrorBoxes(), 0);
    EXPECT_EQ(about(), &w);
}

TEST_F(AboutTest, OpeningTheWindowASecondTimeWaitsAgain) {
    About& first = OpenFromMenu();
    Run(3.0);
    ASSERT_EQ(MusicMode(), "playing");
    first.returnButton().click();
    EXPECT_EQ(MusicMode(), "");  // closed at the unload
    EXPECT_EQ(PeakOfNext(1.0), 0.0f);
    // The file is left in place, hidden; another tune in it shows when it is written again.
    EXPECT_TRUE(fileattr::IsHidden(MusicFile()));
    const std::string other = testing::ResourceBytes("MID", 104);
    WriteBytes(MusicFile(), other);

    About& second = OpenFromMenu();
    EXPECT_EQ(second.StartTicks(), 0);
    EXPECT_EQ(second.backmid().Caption(), QString());
    EXPECT_TRUE(second.startTimer().Enabled());
    EXPECT_EQ(second.Music().MusicPath(), "");
    Run(1.999);
    EXPECT_EQ(ReadBytes(MusicFile()), other);
    EXPECT_EQ(MusicMode(), "");
    Run(0.001);
    EXPECT_EQ(ReadBytes(MusicFile()), testing::ResourceBytes("MID", about::kAboutTuneId));
    EXPECT_EQ(MusicMode(), "playing");
}

TEST_F(AboutTest, ASkinThatCannotBeRepairedIsReportedAndTheMusicStillStarts) {
    // A folder at the name can be neither loaded nor replaced by the skin resource.
    fs::remove(app() / "skin.skn");
    fs::create_directories(app() / "skin.skn" / "inside");
    shell::ShowWindow(QStringLiteral("About"));
    About& w = *about();
    ASSERT_EQ(ErrorBoxes(), 1);
    EXPECT_EQ(dialogs().shown()[0].title, QStringLiteral("系统警告"));
    EXPECT_TRUE(w.musicPoll().Enabled());
    EXPECT_TRUE(w.startTimer().Enabled());
    Run(2.0);
    EXPECT_EQ(MusicMode(), "playing");
    EXPECT_EQ(ErrorBoxes(), 1);
}

}  // namespace
}  // namespace kiwaro::testing
