// Around the movie: the child's name and photo, the music switch with its poll, the pinwheel, and
// the button voices.
#include <QTest>
#include <filesystem>
#include <fstream>

#include "platform/resources/resources.h"
#include "shell/windows.h"
#include "sound/voice.h"
#include "tests/lesson/lesson_fixture.h"

namespace kiwaro::testing {
namespace {

namespace fs = std::filesystem;

class ExtrasTest : public LessonTest {
protected:
    void SetUp() override {
        LessonTest::SetUp();
        InstallPacks({1, 2});
    }
    // A picture of `size`, red with a blue 16 × 16 corner (one whole JPEG block), saved as `file` in `format`.
    fs::path MakePhoto(const char* file, QSize size, const char* format) {
        QImage photo(size, QImage::Format_RGB32);
        photo.fill(Qt::red);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) photo.setPixel(x, y, qRgb(0, 0, 255));
        }
        const fs::path path = app() / file;
        EXPECT_TRUE(photo.save(QString::fromStdString(path.string()), format));
        return path;
    }
    static bool Near(QRgb pixel, QColor colour) {
        return std::abs(qRed(pixel) - colour.red()) < 40 && std::abs(qGreen(pixel) - colour.green()) < 40 &&
               std::abs(qBlue(pixel) - colour.blue()) < 40;
    }
};

TEST_F(ExtrasTest, TheNameFollowsTheFirstFieldRule) {
    struct Case {
        const char* name;
        std::optional<QString> file;  // nothing: no name file
        bool hidden;
        QString shown;
        int errorBoxes;
    };
    const Case cases[] = {
        {"no name file", std::nullopt, false, QString(), 0},
        {"a plain name", QStringLiteral("小明"), false, QStringLiteral("小明"), 0},
        {"a name with a comma", QStringLiteral("小明,小红"), false, QStringLiteral("小明"), 0},
        {"spaces before the name", QStringLiteral("  小明"), false, QStringLiteral("小明"), 0},
        {"a hidden name file", QStringLiteral("小明"), true, QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs().ClearLog();
        const fs::path nameFile = app() / "config" / "name.ini";
        fs::remove(nameFile);
        fs::remove(app() / "config" / ".hidden");
        if (c.file) WriteConfigFile("name.ini", *c.file);
        if (c.hidden) WriteBytes(app() / "config" / ".hidden", "name.ini\n");
        auto& w = Open(1);
        EXPECT_EQ(w.Label3().Caption(), c.shown);
        EXPECT_EQ(ErrorBoxes(), c.errorBoxes);
        EXPECT_EQ(w.List3().ListIndex(), 0);
        shell::UnloadWindow(w.Name());
    }
}

TEST_F(ExtrasTest, AnUnreadableNameFileShowsTheErrorBoxAndSkipsThePhoto) {
    WriteBytes(app() / "config" / "name.ini", "");
    WriteConfigFile("photo.ini", QString::fromStdString(MakePhoto("me.bmp", {100, 80}, "BMP").string()));
    auto& w = Open(1);
    EXPECT_EQ(ErrorBoxes(), 1);
    EXPECT_EQ(w.Label3().Caption(), QString());
    EXPECT_FALSE(Near(w.Picture1().Image().pixel(50, 40), Qt::red));  // still the placeholder
    // Loading went on: the first movie and the music file are there.
    EXPECT_EQ(w.List3().ListIndex(), 0);
    EXPECT_TRUE(w.FirstPlay());
}

TEST_F(ExtrasTest, APhotoIsShownAtItsOwnSizeFromTheTopLeftCorner) {
    const QImage placeholder = [&] {
        auto& w = Open(1);
        QImage image = w.Picture1().Image();
        shell::UnloadWindow(w.Name());
        return image;
    }();
    ASSERT_EQ(placeholder.size(), QSize(98, 78));  // inside the one-pixel border

    struct Case {
        const char* file;
        QSize size;
        const char* format;
    };
    const Case cases[] = {{"large.bmp", {300, 200}, "BMP"}, {"small.bmp", {50, 40}, "BMP"}, {"photo.jpg", {100, 80}, "JPEG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs().ClearLog();
        WriteConfigFile("photo.ini", QString::fromStdString(MakePhoto(c.file, c.size, c.format).string()));
        auto& w = Open(1);
        EXPECT_EQ(ErrorBoxes(), 0);
        const QImage shown = w.Picture1().Image();
        EXPECT_EQ(w.Picture1().size(), QSize(100, 80));
        EXPECT_TRUE(Near(shown.pixel(0, 0), Qt::blue));
        EXPECT_TRUE(Near(shown.pixel(24, 24), Qt::red));
        if (c.size.width() >= 98) {
            EXPECT_TRUE(Near(shown.pixel(97, 77), Qt::red));  // cut at the box, not scaled
        } else {
            EXPECT_EQ(QColor(shown.pixel(60, 60)), QColor(Qt::white));  // the box's own background
            EXPECT_EQ(QColor(shown.pixel(49, 39)), QColor(Qt::red));
        }
        shell::UnloadWindow(w.Name());
    }
}

TEST_F(ExtrasTest, APhotoThatWasDeletedShowsTheErrorBoxAndTheRestOfTheWindow) {
    WriteConfigFile("name.ini", QStringLiteral("小明"));
    const fs::path photo = MakePhoto("gone.jpg", {100, 80}, "JPEG");
    WriteConfigFile("photo.ini", QString::fromStdString(photo.string()));
    fs::remove(photo);
    auto& w = Open(1);
    ASSERT_EQ(ErrorBoxes(), 1);
    EXPECT_TRUE(dialogs().shown().front().text.contains(QStringLiteral("gone.jpg")));
    EXPECT_EQ(w.Label3().Caption(), QStringLiteral("小明"));
    EXPECT_FALSE(Near(w.Picture1().Image().pixel(50, 40), Qt::red));
    EXPECT_EQ(w.List3().ListCount(), 349);
    EXPECT_EQ(w.List3().ListIndex(), 0);
    EXPECT_FALSE(TempSwfLeft());
    EXPECT_EQ(w.SWF().Movie(), QString::fromStdString((app() / "temp.swf").string()));
}

TEST_F(ExtrasTest, TheMusicSwitchPausesResumesAndThePollRestartsAFinishedTune) {
    auto& w = Open(1);
    SilenceMovies(w);
    const auto click = [&](QWidget& target) { QTest::mouseClick(&target, Qt::LeftButton, {}, {5, 5}); };
    EXPECT_EQ(w.Label4().Caption(), QStringLiteral("打开背景音乐"));
    EXPECT_FALSE(w.Timer1().Enabled());
    EXPECT_EQ(w.Timer1().Interval(), 10000);

    click(w.Image7());
    EXPECT_EQ(w.Label4().Caption(), QStringLiteral("关闭背景音乐"));
    EXPECT_TRUE(w.Timer1().Enabled());
    EXPECT_FALSE(w.FirstPlay());
    EXPECT_EQ(MusicMode(), "playing");
    EXPECT_GT(Peak(Advance(2.0)), 0.0f);

    click(w.Label4());  // the words do nothing
    EXPECT_EQ(w.Label4().Caption(), QStringLiteral("关闭背景音乐"));
    EXPECT_EQ(MusicMode(), "playing");

    click(w.Image7());
    EXPECT_EQ(w.Label4().Caption(), QStringLiteral("打开背景音乐"));
    EXPECT_FALSE(w.Timer1().Enabled());
    EXPECT_EQ(MusicMode(), "paused");
    EXPECT_EQ(Peak(Advance(3.0)), 0.0f);

    // On again: on from the paused place to the end.
    click(w.Image7());
    EXPECT_TRUE(w.Timer1().Enabled());
    EXPECT_EQ(MusicMode(), "playing");
    const auto playUntilStopped = [&] {
        double seconds = 0;
        while (MusicMode() == "playing" && seconds < 600) {
            Advance(0.25);
            seconds += 0.25;
        }
        return seconds;
    };
    const double rest = playUntilStopped();
    ASSERT_EQ(MusicMode(), "stopped");

    // A tick while it plays leaves it; a tick after the end starts it from its beginning.
    w.Timer1().onTimer();
    EXPECT_EQ(MusicMode(), "playing");
    const double whole = playUntilStopped();
    EXPECT_NEAR(rest + 2.0, whole, 0.5);
    EXPECT_GT(whole, rest + 1.0);
    w.Timer1().onTimer();
    EXPECT_EQ(MusicMode(), "playing");

    // Leaving closes it; the next opening starts with the music off.
    shell::UnloadWindow(w.Name());
    EXPECT_EQ(MusicMode(), "");
    auto& again = Open(1);
    EXPECT_EQ(again.Label4().Caption(), QStringLiteral("打开背景音乐"));
    EXPECT_EQ(MusicMode(), "");
}

TEST_F(ExtrasTest, AfterAFailedLoadTheSwitchOnlyResumesANeverStartedPlayer) {
    fs::remove(app() / "config" / "qmt01.ini");
    auto& w = Open(1);
    EXPECT_FALSE(w.FirstPlay());
    w.ToggleMusic();
    EXPECT_EQ(w.Label4().Caption(), QStringLiteral("关闭背景音乐"));
    EXPECT_TRUE(w.Timer1().Enabled());
    EXPECT_EQ(MusicMode(), "");
    EXPECT_EQ(Peak(Advance(1.0)), 0.0f);
}

TEST_F(ExtrasTest, HoverButtonsSpeakTheirVoices) {
    auto& w = Open(1);
    SilenceMovies(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const std::pair<const char*, int> buttons[] = {{"Command2", 101}, {"Command3", 102}, {"Command1", 103}, {"Command5", 104}};
    for (const auto& [name, voice] : buttons) {
        SCOPED_TRACE(name);
        auto* button = w.findChild<QPushButton*>(name);
        QTest::mouseMove(button, button->rect().center());
        EXPECT_EQ(w.focusWidget(), button);
        const auto resource = resources::Find("SZ", voice);
        ASSERT_TRUE(resource);
        EXPECT_TRUE(std::equal(resource->begin(), resource->end(), sound::VoiceBuffer().begin(), sound::VoiceBuffer().end()));
        EXPECT_GT(Peak(Advance(0.3)), 0.0f);
        // Off the button: the focus box takes the focus back.
        QTest::mouseMove(button, button->rect().bottomRight() + QPoint(20, 20));
        EXPECT_EQ(w.focusWidget(), w.findChild<QWidget*>("Text1"));
    }
    // "清 除" and "保 存" are silent.
    sound::StopVoice();
    w.findChild<QPushButton*>("Command4")->setFocus();
    EXPECT_EQ(Peak(Advance(0.3)), 0.0f);
}

TEST_F(ExtrasTest, OnlyGradeOnesReturnStopsTheVoice) {
    for (const auto& [grade, stops] : {std::pair{1, true}, std::pair{2, false}}) {
        SCOPED_TRACE(grade);
        auto& w = Open(grade);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        auto* back = w.findChild<QPushButton*>("Command5");
        back->setFocus(Qt::MouseFocusReason);
        Advance(0.1);
        QTest::mouseClick(back, Qt::LeftButton);
        DropUnloadedWindows();  // its movie's sound goes with it
        ASSERT_EQ(shell::LoadedWindow(QString::fromLatin1(GradeTable::ByNumber(grade)->window)), nullptr);
        EXPECT_EQ(Peak(Advance(0.3)) > 0.0f, !stops);
        shell::UnloadWindow(QStringLiteral("Word"));
        sound::StopVoice();
    }
}

}  // namespace
}  // namespace kiwaro::testing
