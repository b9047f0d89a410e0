// Opens one lesson window ("Shz01" unless named on the command line) as the program would, for
// runs on a real X server. It lives in an application folder laid out like the installed one.
#include <QApplication>

#include "lesson/lesson.h"
#include "platform/audio/output.h"
#include "shell/application.h"
#include "shell/windows.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kiwaro::shell::PrepareApplication(app);
    kiwaro::audio::InstallOutput(kiwaro::audio::MakeDeviceOrClockOutput());
    kiwaro::lesson::RegisterLessonWindows();
    kiwaro::shell::ShowWindow(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Shz01"));
    const int status = app.exec();
    kiwaro::audio::InstallOutput(nullptr);
    return status;
}
