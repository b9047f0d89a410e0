// Around the movie: the child's name and photo, the music switch with its poll, the pinwheel, and
// the button voices.
#include <QTest>
#include <cstring>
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
        EXPECT_EQ(w.nameLabel().Caption(), c.shown);
        EXPECT_EQ(ErrorBoxes(), c.errorBoxes);
        EXPECT_EQ(w.characters().ListIndex(), 0);
        shell::UnloadWindow(w.Name());
    }
}

// A name is text, whatever it holds: markup is neither applied nor followed to a picture.
TEST_F(ExtrasTest, AMarkupNameIsShownAsPlainText) {
    const fs::path picture = MakePhoto("big.bmp", {300, 200}, "BMP");
    const QString names[] = {
        QStringLiteral("<img src=\"%1\">").arg(QString::fromStdString(picture.string())),
        QStringLiteral("<img src=%1>").arg(QString::fromStdString(picture.string())),
        QStringLiteral("<b>ab</b>"),
        QStringLiteral("<font size=7>小明</font>"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        dialogs().ClearLog();
        WriteConfigFile("name.ini", name);
        auto& w = Open(1);
        EXPECT_EQ(ErrorBoxes(), 0);
        EXPECT_EQ(w.nameLabel().Caption(), name);
        EXPECT_EQ(w.nameLabel().textFormat(), Qt::PlainText);
        // Laid out as the characters themselves: one line of text, as wide as they are.
        const QFontMetrics metrics(w.nameLabel().font());
        EXPECT_LT(w.nameLabel().sizeHint().height(), 2 * metrics.height());
        EXPECT_GE(w.nameLabel().sizeHint().width(), metrics.horizontalAdvance(name));
        shell::UnloadWindow(w.Name());
    }
}

TEST_F(ExtrasTest, AnUnreadableNameFileShowsTheErrorBoxAndSkipsThePhoto) {
    WriteBytes(app() / "config" / "name.ini", "");
    WriteConfigFile("photo.ini", QString::fromStdString(MakePhoto("me.bmp", {100, 80}, "BMP").string()));
    auto& w = Open(1);
    EXPECT_EQ(ErrorBoxes(), 1);
    EXPECT_EQ(w.nameLabel().Caption(), QString());
    EXPECT_FALSE(Near(w.photo().Image().pixel(50, 40), Qt::red));  // still the placeholder
    // Loading went on: the first movie and the music file are there.
    EXPECT_EQ(w.characters().ListIndex(), 0);
    EXPECT_TRUE(w.FirstPlay());
}

// Whatever its size, the photo shows whole: scaled to fit the box's inside (98 × 78), proportions
// kept, centred on the box's white. The photos are red with a blue 16 × 16 corner.
TEST_F(ExtrasTest, APhotoIsScaledToFitItsFrameAndCentred) {
    const QImage placeholder = [&] {
        auto& w = Open(1);
        QImage image = w.photo().Image();
        shell::UnloadWindow(w.Name());
        return image;
    }();
    ASSERT_EQ(placeholder.size(), QSize(98, 78));  // inside the one-pixel border

    struct Case {
        const char* file;
        QSize size;
        const char* format;
        QRect shown;  // where the photo lies in the box's inside
    };
    const Case cases[] = {
        {"large.bmp", {300, 200}, "BMP", {0, 6, 98, 65}},   // wider than the box: full width, bands above and below
        {"tall.jpg", {200, 400}, "JPEG", {29, 0, 39, 78}},  // taller: full height, bands left and right
        {"small.bmp", {50, 40}, "BMP", {0, 0, 97, 78}},     // smaller: grown to fit
        {"photo.jpg", {100, 80}, "JPEG", {0, 0, 97, 78}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs().ClearLog();
        WriteConfigFile("photo.ini", QString::fromStdString(MakePhoto(c.file, c.size, c.format).string()));
        auto& w = Open(1);
        EXPECT_EQ(ErrorBoxes(), 0);
        const QImage shown = w.photo().Image();
        EXPECT_EQ(w.photo().size(), QSize(100, 80));
        const QRect r = c.shown;
        EXPECT_TRUE(Near(shown.pixel(r.left() + 1, r.top() + 1), Qt::blue));    // the photo's corner
        EXPECT_TRUE(Near(shown.pixel(r.center()), Qt::red));                     // its middle
        EXPECT_TRUE(Near(shown.pixel(r.right() - 1, r.bottom() - 1), Qt::red));  // its far corner, not cut
        if (r.top() > 0) {
            EXPECT_EQ(QColor(shown.pixel(49, 0)), QColor(Qt::white));  // the box's own background
        }
        if (r.left() > 0) {
            EXPECT_EQ(QColor(shown.pixel(0, 39)), QColor(Qt::white));
        }
        shell::UnloadWindow(w.Name());
    }
}

// A phone's photo of 50 M pixels (8160 × 6120) loads at every lesson without a box, shown whole:
// black with a white band down the middle third, so its top-left part alone would be all black.
TEST_F(ExtrasTest, APhonePhotoOf50MegapixelsShowsWhole) {
    const fs::path file = app() / "phone.jpg";
    {
        QImage photo(8160, 6120, QImage::Format_Grayscale8);
        photo.fill(0);
        for (int y = 0; y < photo.height(); ++y) std::memset(photo.scanLine(y) + 2720, 255, 2720);
        ASSERT_TRUE(photo.save(QString::fromStdString(file.string()), "JPEG", 80));
    }
    WriteConfigFile("photo.ini", QString::fromStdString(file.string()));
    for (int opening = 0; opening < 2; ++opening) {
        dialogs().ClearLog();
        auto& w = Open(1);
        EXPECT_EQ(ErrorBoxes(), 0);
        const QImage shown = w.photo().Image();
        // 98 × 73, two rows of the box's white above.
        EXPECT_EQ(QColor(shown.pixel(49, 0)), QColor(Qt::white));
        EXPECT_LT(qGray(shown.pixel(10, 39)), 40);   // the black left third
        EXPECT_GT(qGray(shown.pixel(49, 39)), 215);  // the white middle
        EXPECT_LT(qGray(shown.pixel(88, 39)), 40);   // the black right third
        EXPECT_LT(qGray(shown.pixel(1, 3)), 40);
        EXPECT_LT(qGray(shown.pixel(96, 73)), 40);
        EXPECT_EQ(QColor(shown.pixel(49, 77)), QColor(Qt::white));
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
    EXPECT_EQ(w.nameLabel().Caption(), QStringLiteral("小明"));
    EXPECT_FALSE(Near(w.photo().Image().pixel(50, 40), Qt::red));
    EXPECT_EQ(w.characters().ListCount(), 349);
    EXPECT_EQ(w.characters().ListIndex(), 0);
    EXPECT_FALSE(TempSwfLeft());
    EXPECT_EQ(w.movie().Movie(), QString::fromStdString((app() / "temp.swf").string()));
}

TEST_F(ExtrasTest, TheMusicSwitchPausesResumesAndThePollRestartsAFinishedTune) {
    auto& w = Open(1);
    SilenceMovies(w);
    const auto click = [&](QWidget& target) { QTest::mouseClick(&target, Qt::LeftButton, {}, {5, 5}); };
    EXPECT_EQ(w.musicLabel().Caption(), QStringLiteral("打开背景音乐"));
    EXPECT_FALSE(w.musicPoll().Enabled());
    EXPECT_EQ(w.musicPoll().Interval(), 10000);

    click(w.musicIcon());
    EXPECT_EQ(w.musicLabel().Caption(), QStringLiteral("关闭背景音乐"));
    EXPECT_TRUE(w.musicPoll().Enabled());
    EXPECT_FALSE(w.FirstPlay());
    EXPECT_EQ(MusicMode(), "playing");
    EXPECT_GT(Peak(Advance(2.0)), 0.0f);

    click(w.musicLabel());  // the words do nothing
    EXPECT_EQ(w.musicLabel().Caption(), QStringLiteral("关闭背景音乐"));
    EXPECT_EQ(MusicMode(), "playing");

    click(w.musicIcon());
    EXPECT_EQ(w.musicLabel().Caption(), QStringLiteral("打开背景音乐"));
    EXPECT_FALSE(w.musicPoll().Enabled());
    EXPECT_EQ(MusicMode(), "paused");
    EXPECT_EQ(Peak(Advance(3.0)), 0.0f);

    // On again: on from the paused place to the end.
    click(w.musicIcon());
    EXPECT_TRUE(w.musicPoll().Enabled());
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
    w.musicPoll().onTimer();
    EXPECT_EQ(MusicMode(), "playing");
    const double whole = playUntilStopped();
    EXPECT_NEAR(rest + 2.0, whole, 0.5);
    EXPECT_GT(whole, rest + 1.0);
    w.musicPoll().onTimer();
    EXPECT_EQ(MusicMode(), "playing");

    // Leaving closes it; the next opening starts with the music off.
    shell::UnloadWindow(w.Name());
    EXPECT_EQ(MusicMode(), "");
    auto& again = Open(1);
    EXPECT_EQ(again.musicLabel().Caption(), QStringLiteral("打开背景音乐"));
    EXPECT_EQ(MusicMode(), "");
}

TEST_F(ExtrasTest, AfterAFailedLoadTheSwitchOnlyResumesANeverStartedPlayer) {
    fs::remove(app() / "config" / "qmt01.ini");
    auto& w = Open(1);
    EXPECT_FALSE(w.FirstPlay());
    w.ToggleMusic();
    EXPECT_EQ(w.musicLabel().Caption(), QStringLiteral("关闭背景音乐"));
    EXPECT_TRUE(w.musicPoll().Enabled());
    EXPECT_EQ(MusicMode(), "");
    EXPECT_EQ(Peak(Advance(1.0)), 0.0f);
}

TEST_F(ExtrasTest, HoverButtonsSpeakTheirVoices) {
    auto& w = Open(1);
    SilenceMovies(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const std::pair<const char*, int> buttons[] = {{"previousButton", 101}, {"nextButton", 102}, {"lookUpButton", 103}, {"returnButton", 104}};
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
        EXPECT_EQ(w.focusWidget(), w.findChild<QWidget*>("focusBox"));
    }
    // "清 除" and "保 存" are silent.
    sound::StopVoice();
    w.findChild<QPushButton*>("clearButton")->setFocus();
    EXPECT_EQ(Peak(Advance(0.3)), 0.0f);
}

TEST_F(ExtrasTest, OnlyGradeOnesReturnStopsTheVoice) {
    for (const auto& [grade, stops] : {std::pair{1, true}, std::pair{2, false}}) {
        SCOPED_TRACE(grade);
        auto& w = Open(grade);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        auto* back = w.findChild<QPushButton*>("returnButton");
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
