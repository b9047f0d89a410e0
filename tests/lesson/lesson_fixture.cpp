#include "tests/lesson/lesson_fixture.h"

#include <stdlib.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "lesson/lesson.h"
#include "platform/audio/wave_player.h"
#include "platform/com/library.h"
#include "platform/flashplayer/clock.h"
#include "platform/flashplayer/flashplayer.h"
#include "platform/mci/mci.h"
#include "platform/text/gbk.h"
#include "shell/windows.h"

namespace fs = std::filesystem;

namespace kiwaro::testing {
namespace {

// The menu the return button goes back to: a plain window of that name.
class MenuStandIn : public shell::Window {
public:
    MenuStandIn() : shell::Window(QStringLiteral("Word"), QImage()) {}
};

// What every lesson test shares, set up once in the shell tests' application.
void RegisterOnce() {
    // The static local's initialiser runs once per process, so the registrations and the clock
    // install happen on the first SetUp only, however many tests follow.
    static const bool done = [] {
        shell::SetOnLastWindowUnloaded([] {});
        lesson::RegisterLessonWindows();
        shell::RegisterWindow(QStringLiteral("Word"), [] { return std::make_unique<MenuStandIn>(); });
        // Movies stand still on their first frame, so a frame tells which movie is on show.
        flashplayer::InstallClock([] { return std::int64_t{1000}; });
        return true;
    }();
    (void)done;
}

}  // namespace

// Skips blank and #-comment lines and reads each row as type, number and file. The first CUSTOM
// row whose number is id gives the file. If no row matches, or the manifest cannot be opened and
// yields no lines, the result is an empty path.
fs::path MovieFile(int grade, int id) {
    std::ifstream in(fs::path(KIWARO_MOVIES_MANIFESTS) / ("movies" + std::to_string(grade) + ".manifest"));
    std::string type, file;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        int number = 0;
        row >> type >> number >> file;
        if (type == "CUSTOM" && number == id) return file;
    }
    return {};
}

// The largest absolute sample, so silence and an empty mix both give 0.
float Peak(const std::vector<float>& mix) {
    float peak = 0;
    for (float v : mix) peak = std::max(peak, std::abs(v));
    return peak;
}

void LessonTest::SetUp() {
    ShellTest::SetUp();
    RegisterOnce();
    // InstallOutput takes ownership of the output; the raw pointer kept here is what Advance
    // drives.
    auto output = std::make_unique<audio::NullOutput>();
    output_ = output.get();
    audio::InstallOutput(std::move(output));
    // copy_file throws if the target already exists, so each test needs a fresh application
    // folder.
    fs::copy_file(KIWARO_SKIN_FILE, app() / "skin.skn");
    if (fs::exists(KIWARO_PINWHEEL_FILE)) fs::copy_file(KIWARO_PINWHEEL_FILE, app() / "fengche.swf");
    ::setenv("KIWARO_REGISTRY", (app() / "registry").c_str(), 1);
}

void LessonTest::TearDown() {
    for (const Grade& grade : GradeTable::All()) shell::UnloadWindow(QString::fromLatin1(grade.window));
    shell::UnloadWindow(QStringLiteral("Word"));
    DropUnloadedWindows();
    audio::PlaySound(nullptr, 0, 0);
    audio::InstallOutput(nullptr);
    ::unsetenv("KIWARO_REGISTRY");
    ShellTest::TearDown();
}

void LessonTest::InstallPacks(const std::vector<int>& grades) {
    for (int n : grades) {
        const std::string name = "QMT0" + std::to_string(n) + ".so";
        std::error_code ec;
        // A hard link avoids copying the pack. If linking fails, for example across file systems,
        // a copy is made instead, and either way the file beside the program is registered. Grade
        // 1 gives QMT01.so.
        fs::create_hard_link(fs::path(KIWARO_PACKS) / name, app() / name, ec);
        if (ec) fs::copy_file(fs::path(KIWARO_PACKS) / name, app() / name);
        com::RegisterServerFile(app() / name, false);
    }
}

lesson::LessonWindow& LessonTest::Open(int grade) {
    auto& window = shell::ShowWindow(QString::fromLatin1(GradeTable::ByNumber(grade)->window));
    // The dynamic_cast on a reference throws std::bad_cast if the grade's window is not a
    // LessonWindow.
    return dynamic_cast<lesson::LessonWindow&>(window);
}

void LessonTest::WriteList(int grade, const std::vector<std::string>& records, bool finalBreak) {
    std::string bytes;
    for (std::size_t i = 0; i < records.size(); ++i) {
        bytes += text::ToGbk(QString::fromStdString(records[i]));
        // CRLF goes between records, and after the last one only when finalBreak is set. For
        // example, "a" and "b" with finalBreak false give a, CRLF, b.
        if (finalBreak || i + 1 < records.size()) bytes += "\r\n";
    }
    WriteBytes(app() / "config" / GradeTable::ByNumber(grade)->listFileName, bytes);
}

void LessonTest::WriteConfigFile(const std::string& name, const QString& text) {
    WriteBytes(app() / "config" / name, text::ToGbk(text) + "\r\n");
}

QImage LessonTest::Frame(QWidget& player) {
    QImage image(player.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    player.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// A fresh player of the given size loads the manifest's file, so its frame can be compared with
// what a window shows.
QImage LessonTest::MovieFrame(int grade, int id, QSize size) {
    flashplayer::FlashPlayer player;
    player.resize(size);
    player.SetMovie(QString::fromStdString(MovieFile(grade, id).string()));
    return Frame(player);
}

void LessonTest::Send(QWidget& to, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    // The global position is mapped from the widget so both coordinates agree. sendEvent delivers
    // the event at once.
    QMouseEvent event(type, QPointF(at), to.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&to, &event);
}

void LessonTest::Drag(QWidget& to, Qt::MouseButton button, Qt::MouseButtons held, const std::vector<QPoint>& points) {
    Send(to, QEvent::MouseButtonPress, points.front(), button, held);
    for (std::size_t i = 1; i < points.size(); ++i) Send(to, QEvent::MouseMove, points[i], Qt::NoButton, held);
    // points must not be empty. The release reports the held buttons without the released one:
    // holding Left and Right and releasing Left leaves Right.
    Send(to, QEvent::MouseButtonRelease, points.back(), button, held & ~button);
}

void LessonTest::SilenceMovies(lesson::LessonWindow& w) {
    w.movie().SetMovie(QString());
    w.pinwheel().SetMovie(QString());
}

// Widgets deleted with deleteLater go only on DeferredDelete events; sending those now destroys
// them without running an event loop.
void LessonTest::DropUnloadedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Scans the 60 × 60 square at x 140–199, y 0–59 for red above 230, green from 171 to 229 and blue
// below 80. The image must be at least 200 wide and 60 high.
int StarPixels(const QImage& image) {
    int gold = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 140; x < 200; ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 230 && qGreen(p) > 170 && qGreen(p) < 230 && qBlue(p) < 80) ++gold;
        }
    }
    return gold;
}

bool LessonTest::TempSwfLeft() { return fs::exists(app() / "temp.swf"); }

// Counts only message boxes with exactly this title and style 16, among all dialogs shown since
// the log was last cleared.
int LessonTest::ErrorBoxes() {
    return static_cast<int>(std::count_if(dialogs().shown().begin(), dialogs().shown().end(), [](const ShownBox& box) {
        return box.kind == ShownBox::Kind::Message && box.title == QStringLiteral("系统警告") && box.style == 16;
    }));
}

std::vector<float> LessonTest::Advance(double seconds) {
    std::vector<float> mix;
    // Seconds become a sample count at 44100 per second, rounded: 0.25 s gives 11025 and 0.3 s
    // gives 13230.
    output_->Advance(static_cast<std::size_t>(std::llround(seconds * 44100)), &mix);
    return mix;
}

std::string LessonTest::MusicMode() {
    char reply[64] = {};
    const std::string command = "status \"" + (app() / "temp.mid").string() + "\" mode";
    // A non-zero result gives an empty string. The zeroed 64-byte buffer keeps the reply a
    // terminated string.
    if (mci::SendString(command, reply, sizeof reply) != 0) return {};
    return reply;
}

}  // namespace kiwaro::testing
