#pragma once
// Lesson window tests, on the shell tests' application and scripted dialogs: the null audio
// output, a frozen movie clock, and an application folder that also holds the skin, the pinwheel
// and the real packs registered in a registry of its own.
#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lesson/lesson_window.h"
#include "platform/audio/output.h"
#include "tests/shell/qt_app.h"

namespace kiwaro::testing {

class LessonTest : public ShellTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the packs of these grades (copies beside the program, registered).
    void InstallPacks(const std::vector<int>& grades);
    // Shows the grade's window as the menu does: created, loaded, shown.
    lesson::LessonWindow& Open(int grade);
    // Replaces the grade's list file with these GBK-encoded records ("101,一" …, CRLF between).
    void WriteList(int grade, const std::vector<std::string>& records, bool finalBreak = true);
    void WriteConfigFile(const std::string& name, const QString& text);

    // The movie frame on show in a player, drawn onto a transparent picture.
    static QImage Frame(QWidget& player);
    // The same frame drawn from the movie file that the grade's pack holds for `id`.
    static QImage MovieFrame(int grade, int id, QSize size);
    bool TempSwfLeft();
    // Stops the movies' own sounds, so that the mix holds only music and voices.
    static void SilenceMovies(lesson::LessonWindow& w);
    // Deletes the windows that have unloaded, as the event loop would.
    static void DropUnloadedWindows();
    // A mouse event as the platform delivers it; at is in the widget's pixels.
    static void Send(QWidget& to, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held);
    // Presses `button` at the first point, moves through the rest holding `held`, releases.
    static void Drag(QWidget& to, Qt::MouseButton button, Qt::MouseButtons held, const std::vector<QPoint>& points);
    // Boxes of the error kind shown so far.
    int ErrorBoxes();
    // The mix of the next `seconds` of virtual time.
    std::vector<float> Advance(double seconds);
    // What the music device says ("playing", "paused", "stopped"), or empty when none is open.
    std::string MusicMode();

private:
    audio::NullOutput* output_ = nullptr;
};

float Peak(const std::vector<float>& mix);
// The star's gold pixels in the top-right corner of a 200-pixel pad.
int StarPixels(const QImage& image);
// The movie file that the grade's pack holds for `id`, as the build made it.
std::filesystem::path MovieFile(int grade, int id);

}  // namespace kiwaro::testing
