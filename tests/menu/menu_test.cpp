/*
 * Tests the main menu window "Word" through the shell's window registry. Each test shows the menu,
 * drives its buttons by click, by focus or through the onMouseMove hook, and then checks four
 * things: which windows are loaded, what the skin file on disk holds, which dialogs appeared and
 * what sound reached the output. The fixture installs a NullOutput so audio can be pulled on
 * demand with PeakOfNext. It registers the menu, an OtherWindow under "Shz01", and a counter for
 * the last-window-unloaded hook. TearDown unloads both windows, stops any sound and removes the
 * output before the base class tears down.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <filesystem>

#include "platform/audio/output.h"
#include "platform/audio/wave_player.h"
#include "platform/fileattr/fileattr.h"
#include "platform/resources/resources.h"
#include "shell/frame.h"
#include "shell/menu/menu.h"
#include "shell/toolkit/controls.h"
#include "shell/window.h"
#include "shell/windows.h"
#include "sound/voice.h"
#include "tests/shell/qt_app.h"

namespace fs = std::filesystem;
using kiwaro::shell::AnimatedPicture;
using kiwaro::shell::Button;
using kiwaro::shell::LoadedWindow;
using kiwaro::shell::LoadedWindowCount;
using kiwaro::shell::ShowWindow;
using kiwaro::shell::UnloadWindow;
using kiwaro::testing::ReadBytes;
using kiwaro::testing::ResourceBytes;
using kiwaro::testing::WriteBytes;

namespace {

// Stands in for a grade window so the menu's navigation can be watched on its own.
class OtherWindow : public kiwaro::shell::Window {
public:
    OtherWindow() : Window(QStringLiteral("other"), QImage()) {}
};

class MenuTest : public kiwaro::testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        auto output = std::make_unique<kiwaro::audio::NullOutput>();
        // The raw pointer is taken before the unique_ptr is moved into InstallOutput, so tests can
        // keep advancing the output the audio layer now holds until TearDown installs nullptr.
        output_ = output.get();
        kiwaro::audio::InstallOutput(std::move(output));
        kiwaro::menu::RegisterMainMenu();
        // Only "Shz01" is registered, so grade1 opens a window here while grade2's window stays
        // unknown, which ButtonsWithoutTheirWindowDoNothing relies on.
        kiwaro::shell::RegisterWindow(QStringLiteral("Shz01"), [] { return std::make_unique<OtherWindow>(); });
        // Counts how often the shell reports that no window is left; OneWindowAtATime expects 0
        // and ExitStopsTheVoiceAndEndsTheProgram expects 1.
        kiwaro::shell::SetOnLastWindowUnloaded([this] { ++programEnds_; });
    }
    void TearDown() override {
        // Unloads whichever of the two windows may still be loaded, so the next test starts with
        // none, then lets queued events from the unloads run.
        for (const char* name : {"Word", "Shz01"}) UnloadWindow(QString::fromLatin1(name));
        QCoreApplication::processEvents();
        kiwaro::audio::PlaySound(nullptr, 0, 0);
        kiwaro::audio::InstallOutput(nullptr);
        ShellTest::TearDown();
    }
    // Finds a child by name plus the "Button" suffix, e.g. "grade1" becomes "grade1Button"; menu()
    // is dereferenced, so the menu must be loaded first.
    Button* MenuButton(const char* name) { return menu()->findChild<Button*>(QString::fromLatin1(name) + "Button"); }
    AnimatedPicture* MenuPicture(const char* name) {
        return menu()->findChild<AnimatedPicture*>(QString::fromLatin1(name) + "Picture");
    }
    // Tests compare this with nullptr to see whether a click unloaded the menu.
    kiwaro::shell::Window* menu() { return LoadedWindow(QStringLiteral("Word")); }
    // Advances the output by seconds times 44100 frames and returns the largest absolute sample of
    // that span; 0.5 s pulls 22050 frames, and a result of 0 means silence throughout.
    float PeakOfNext(double seconds) {
        std::vector<float> mix;
        output_->Advance(static_cast<std::size_t>(seconds * 44100), &mix);
        float peak = 0;
        for (float v : mix) peak = std::max(peak, std::abs(v));
        return peak;
    }
    fs::path SkinFile() { return app() / "skin.skn"; }

    kiwaro::audio::NullOutput* output_ = nullptr;
    int programEnds_ = 0;
};

// With no skin file present, showing the menu writes it byte for byte from the "SKIN" 101
// resource, shows no dialog and gives the picture a style sheet.
TEST_F(MenuTest, FirstStartWritesTheSkinFromTheResource) {
    ASSERT_FALSE(fs::exists(SkinFile()));
    ShowWindow(QStringLiteral("Word"));
    EXPECT_EQ(ReadBytes(SkinFile()), ResourceBytes("SKIN", 101));
    EXPECT_TRUE(dialogs().shown().empty());
    EXPECT_FALSE(menu()->Pic().styleSheet().isEmpty());
}

TEST_F(MenuTest, DamagedSkinIsWrittenAgainFromTheResource) {
    // Cut to nothing by a full disk, or some other file's bytes.
    for (const std::string& damaged : {std::string(), std::string("not a skin")}) {
        // Labels failures with the damaged size, 0 or 10; each pass unloads the menu so the next
        // ShowWindow loads it again and reads the file afresh.
        SCOPED_TRACE(damaged.size());
        WriteBytes(SkinFile(), damaged);
        dialogs().ClearLog();
        ShowWindow(QStringLiteral("Word"));
        EXPECT_EQ(ReadBytes(SkinFile()), ResourceBytes("SKIN", 101));
        EXPECT_TRUE(dialogs().shown().empty());
        EXPECT_FALSE(menu()->Pic().styleSheet().isEmpty());
        UnloadWindow(QStringLiteral("Word"));
    }
}

TEST_F(MenuTest, SkinThatCannotBeWrittenAgainIsReported) {
    // A folder at the name can be neither loaded nor replaced.
    fs::create_directories(SkinFile() / "inside");
    ShowWindow(QStringLiteral("Word"));
    // Exactly one warning is expected, naming the file, and the buttons still work afterwards.
    ASSERT_EQ(dialogs().shown().size(), 1u);
    EXPECT_EQ(dialogs().shown()[0].title, QStringLiteral("系统警告"));
    EXPECT_TRUE(dialogs().shown()[0].text.contains(QStringLiteral("skin.skn")));
    // The menu works all the same.
    MenuButton("grade1")->click();
    EXPECT_NE(LoadedWindow(QStringLiteral("Shz01")), nullptr);
}

TEST_F(MenuTest, HiddenSkinFileCountsAsMissing) {
    // A hidden file with foreign bytes must be overwritten with the resource, just as if no file
    // were there.
    WriteBytes(SkinFile(), "hidden leftover");
    kiwaro::fileattr::SetHidden(SkinFile());
    ShowWindow(QStringLiteral("Word"));
    EXPECT_EQ(ReadBytes(SkinFile()), ResourceBytes("SKIN", 101));
}

TEST_F(MenuTest, SkinDeletedWhileAwayIsWrittenAgain) {
    // The menu is left for Shz01, the file is deleted while the menu is away, and showing the menu
    // again must rewrite it.
    ShowWindow(QStringLiteral("Word"));
    MenuButton("grade1")->click();
    fs::remove(SkinFile());
    ShowWindow(QStringLiteral("Word"));
    UnloadWindow(QStringLiteral("Shz01"));
    EXPECT_EQ(ReadBytes(SkinFile()), ResourceBytes("SKIN", 101));
}

TEST_F(MenuTest, OneWindowAtATime) {
    ShowWindow(QStringLiteral("Word"));
    // Clicking grade1 unloads the menu as it loads Shz01, so the count stays at one window in both
    // directions, and since a window always remains the program-end hook never runs.
    menu()->show();
    MenuButton("grade1")->click();
    EXPECT_EQ(LoadedWindowCount(), 1);
    EXPECT_NE(LoadedWindow(QStringLiteral("Shz01")), nullptr);
    ShowWindow(QStringLiteral("Word"));
    UnloadWindow(QStringLiteral("Shz01"));
    EXPECT_EQ(LoadedWindowCount(), 1);
    EXPECT_NE(menu(), nullptr);
    EXPECT_EQ(programEnds_, 0);
}

TEST_F(MenuTest, ButtonsWithoutTheirWindowDoNothing) {
    ShowWindow(QStringLiteral("Word"));
    // Clicking a button whose window is not registered must neither unload the menu nor load
    // anything.
    MenuButton("grade2")->click();  // no "Shz02" in this test program
    EXPECT_NE(menu(), nullptr);
    EXPECT_EQ(LoadedWindowCount(), 1);
}

TEST_F(MenuTest, FocusPlaysTheVoiceAndStartsThePicture) {
    ShowWindow(QStringLiteral("Word"));
    menu()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu()));
    EXPECT_FALSE(MenuPicture("grade1")->Playing());
    // Nothing may sound before a button takes the focus.
    EXPECT_EQ(PeakOfNext(0.3), 0.0f) << "a voice played before any button had the focus";

    // Focus alone starts the button's picture and fills the voice buffer with the size of the
    // "MAIN" 101 resource.
    MenuButton("grade1")->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(MenuPicture("grade1")->Playing());
    EXPECT_EQ(kiwaro::sound::VoiceBuffer().size(), ResourceBytes("MAIN", 101).size());
    EXPECT_GT(PeakOfNext(0.5), 0.01f);

    // The next button cuts the first voice off.
    MenuButton("settings")->setFocus(Qt::OtherFocusReason);
    // Moving the focus replaces the buffer with the "MAIN" 107 bytes exactly, so the first voice
    // is no longer what is playing.
    const std::string voice = ResourceBytes("MAIN", 107);
    ASSERT_EQ(kiwaro::sound::VoiceBuffer().size(), voice.size());
    // The buffer's bytes are read as char to compare with the resource string.
    EXPECT_TRUE(std::equal(voice.begin(), voice.end(),
                           reinterpret_cast<const char*>(kiwaro::sound::VoiceBuffer().data())));
    EXPECT_TRUE(MenuPicture("settings")->Playing());
}

TEST_F(MenuTest, HoverEntersAndLeaves) {
    ShowWindow(QStringLiteral("Word"));
    menu()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu()));
    Button* button = MenuButton("grade4");
    ASSERT_TRUE(button->onMouseMove);
    // A move at (10, 10) lies inside the button and gives it the focus; x = -1 lies outside, so
    // the focus goes to "focusBox" and the picture stops.
    button->onMouseMove(0, 10, 10);
    EXPECT_TRUE(button->hasFocus());
    EXPECT_TRUE(MenuPicture("grade4")->Playing());
    button->onMouseMove(0, -1, 10);
    EXPECT_FALSE(button->hasFocus());
    EXPECT_FALSE(MenuPicture("grade4")->Playing());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("focusBox"));
}

TEST_F(MenuTest, GradeButtonDuringItsVoiceStopsTheVoice) {
    ShowWindow(QStringLiteral("Word"));
    menu()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu()));
    MenuButton("grade1")->setFocus(Qt::OtherFocusReason);
    EXPECT_GT(PeakOfNext(0.3), 0.01f);
    // The click unloads the menu and silences the voice that was audible just before.
    MenuButton("grade1")->click();
    EXPECT_EQ(menu(), nullptr);
    EXPECT_EQ(PeakOfNext(0.3), 0.0f);
}

TEST_F(MenuTest, ExitStopsTheVoiceAndEndsTheProgram) {
    ShowWindow(QStringLiteral("Word"));
    menu()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu()));
    MenuButton("exit")->setFocus(Qt::OtherFocusReason);
    EXPECT_GT(PeakOfNext(0.3), 0.01f);
    // Exit unloads every window, so the last-window hook runs once, and the voice stops.
    MenuButton("exit")->click();
    EXPECT_EQ(LoadedWindowCount(), 0);
    EXPECT_EQ(programEnds_, 1);
    EXPECT_EQ(PeakOfNext(0.3), 0.0f);
}

TEST_F(MenuTest, LayoutAndCaption) {
    ShowWindow(QStringLiteral("Word"));
    EXPECT_EQ(menu()->windowTitle(), QStringLiteral("Pemola→语文启蒙"));
    const std::pair<const char*, const char*> buttons[] = {
        {"grade1", "一年级识字"}, {"grade2", "二年级识字"}, {"grade3", "三年级识字"}, {"grade4", "四年级识字"}, {"grade5", "五年级识字"},
        {"grade6", "六年级识字"}, {"settings", "设置软件"},   {"about", "关于软件"},   {"exit", "退出软件"},
        {"dictation", "听写练习"}};
    // The bound name is streamed after each check so a failing caption says which button it was.
    for (const auto& [name, caption] : buttons) EXPECT_EQ(MenuButton(name)->text(), QString::fromUtf8(caption)) << name;
    // Ten entries and ten Button children: the menu holds no button that is not listed.
    EXPECT_EQ(menu()->findChildren<Button*>().size(), std::size(buttons));
    // 1080, 3000 twips = 72, 200 pixels on the panel; 1050 x 375 twips = 70 x 25 pixels.
    EXPECT_EQ(MenuButton("grade1")->geometry(), QRect(72, 200, 70, 25));
    // By the same scale, exit sits at 7320, 8160 twips.
    EXPECT_EQ(MenuButton("exit")->geometry(), QRect(488, 544, 70, 25));
    EXPECT_EQ(MenuPicture("settings")->geometry(), QRect(464, 64, 128, 128));
    // The dictation button stands where nothing else does.
    const QRect dictation = MenuButton("dictation")->geometry();
    EXPECT_EQ(dictation, QRect(384, 200, 70, 25));
    // Every other visible direct child of the panel, apart from the focus box, must stay clear of
    // the dictation button.
    for (QWidget* other : menu()->Pic().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != MenuButton("dictation") && other->isVisibleTo(menu()) && other->objectName() != "focusBox") {
            EXPECT_FALSE(other->geometry().intersects(dictation)) << other->objectName().toStdString();
        }
    }
}

TEST_F(MenuTest, DictationSpeaksItsCaptionAndOpensItsWindow) {
    kiwaro::shell::RegisterWindow(QStringLiteral("Dictation"), [] { return std::make_unique<OtherWindow>(); });
    ShowWindow(QStringLiteral("Word"));
    menu()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu()));
    Button* button = MenuButton("dictation");
    button->onMouseMove(0, 10, 10);
    EXPECT_TRUE(button->hasFocus());
    // Hovering plays the "MAIN" 110 voice, checked by size and by audible output.
    const std::string voice = ResourceBytes("MAIN", 110);
    ASSERT_EQ(kiwaro::sound::VoiceBuffer().size(), voice.size());
    EXPECT_GT(PeakOfNext(0.5), 0.01f);
    // A real mouse click, not click(), opens the window and unloads the menu.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_NE(LoadedWindow(QStringLiteral("Dictation")), nullptr);
    EXPECT_EQ(menu(), nullptr);
    UnloadWindow(QStringLiteral("Dictation"));
}

// Fills a 1920 x 1080 window and centres the panel in it, leaving a black margin; the focus box
// must sit in that margin, outside the panel.
TEST_F(MenuTest, FocusBoxInTheMarginOfAWideScreenIsNeverSeen) {
    ShowWindow(QStringLiteral("Word"));
    kiwaro::shell::Window& window = *menu();
    window.showNormal();
    window.resize(1920, 1080);
    kiwaro::shell::CentrePanel(window, QSize(1920, 1080));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* focusBox = window.findChild<QWidget*>(QStringLiteral("focusBox"));
    ASSERT_NE(focusBox, nullptr);
    ASSERT_FALSE(window.Pic().geometry().intersects(focusBox->geometry())) << "the box lies in the margin";
    // Leaving a button gives the box the focus, as at every hover.
    MenuButton("grade1")->onMouseMove(0, 10, 10);
    MenuButton("grade1")->onMouseMove(0, -1, 10);
    EXPECT_TRUE(focusBox->hasFocus());
    EXPECT_NE(window.childAt(focusBox->geometry().center()), focusBox);
    // Grabs the box plus 4 pixels on every side and counts each pixel that is not pure black; any
    // nonzero count means the box can be seen.
    const QImage margin = window.grab(focusBox->geometry().adjusted(-4, -4, 4, 4)).toImage();
    int seen = 0;
    for (int y = 0; y < margin.height(); ++y) {
        for (int x = 0; x < margin.width(); ++x) seen += margin.pixel(x, y) != qRgb(0, 0, 0);
    }
    EXPECT_EQ(seen, 0) << "the black margin shows the focus box";
}

}  // namespace
