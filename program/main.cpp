// Mavelo, the Kiwaro program: it puts the windows together, shows the main menu and ends when no
// window is loaded.
#include <QApplication>

#include "about/about.h"
#include "lesson/dictation/dictation.h"
#include "lesson/lesson.h"
#include "platform/audio/output.h"
#include "platform/text/regular_file.h"
#include "settings/settings.h"
#include "shell/application.h"
#include "shell/menu/menu.h"
#include "shell/windows.h"

int main(int argc, char** argv) {
    kiwaro::text::IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    kiwaro::shell::PrepareApplication(app);
    // The sound device opens once the menu is on screen: its libraries, loaded while the menu is
    // drawn, would hold the loader's lock and take a core from it. No voice is asked for before.
    kiwaro::shell::AfterFirstPaint([] { kiwaro::audio::InstallOutput(kiwaro::audio::MakeDeviceOrClockOutput()); });

    kiwaro::menu::RegisterMainMenu();
    kiwaro::lesson::RegisterLessonWindows();
    kiwaro::dictation::RegisterDictationWindow();
    kiwaro::settings::RegisterSettingsWindow();
    kiwaro::about::RegisterAboutWindow();

    kiwaro::shell::ShowWindow(QStringLiteral("Word"));
    const int status = app.exec();
    kiwaro::audio::InstallOutput(nullptr);
    return status;
}
