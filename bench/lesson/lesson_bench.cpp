// Prints how long a lesson window takes from a click in its list to the new movie's first frame
// on screen, and to open grade 2's window (629 entries and its first movie). Medians over runs.
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "child/child.h"
#include "lesson/lesson.h"
#include "lesson/lesson_window.h"
#include "platform/audio/output.h"
#include "platform/com/automation.h"
#include "platform/com/library.h"
#include "platform/dialogs/scripted_dialogs.h"
#include "shell/application.h"
#include "shell/windows.h"

namespace fs = std::filesystem;
using namespace kiwaro;

namespace {

// An application folder like an installed one: lists, skin, pinwheel, registered packs.
fs::path MakeAppFolder() {
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the pattern's
    // buffer must be writable. On failure the bench stops with an exception before anything is
    // copied.
    std::string pattern = (fs::temp_directory_path() / "kiwaro-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const fs::path app = pattern;
    fs::copy(KIWARO_LISTS, app / "config");
    fs::copy_file(KIWARO_SKIN_FILE, app / "skin.skn");
    // The pinwheel movie is optional: it is copied only when the build's file exists.
    if (fs::exists(KIWARO_PINWHEEL_FILE)) fs::copy_file(KIWARO_PINWHEEL_FILE, app / "fengche.swf");
    ::setenv("KIWARO_REGISTRY", (app / "registry").c_str(), 1);
    // The six packs QMT01 to QMT06 are copied beside the lists and registered one by one, after
    // the registry variable above is set.
    for (int n = 1; n <= 6; ++n) {
        const std::string name = "QMT0" + std::to_string(n) + ".so";
        fs::copy_file(fs::path(KIWARO_PACKS) / name, app / name);
        com::RegisterServerFile(app / name, false);
    }
    // Points the program at the temporary folder; main calls this before any window is registered
    // or shown.
    child::OverrideApplicationFolder(app);
    return app;
}

struct Figures {
    double median, p90, max;
};

// Takes the values by copy and sorts them. With 25 runs the median is index 12, p90 index 22 and
// max index 24; with 300 they are 150, 270 and 299. The vector must not be empty.
Figures Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back()};
}

// Only the median is held against the goal; p90 and max are printed for reading.
void Print(const char* what, const Figures& f, double goal, std::size_t runs) {
    std::printf("%-44s median %7.2f ms   p90 %7.2f ms   max %7.2f ms   (%zu runs, goal %.0f ms: %s)\n", what, f.median,
                f.p90, f.max, runs, goal, f.median <= goal ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    shell::PrepareApplication(qapp);
    // A null audio output, so the runs need no sound device.
    audio::InstallOutput(std::make_unique<audio::NullOutput>());
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // The reference outlives the move because the installed dialogs object keeps living; it is
    // read after the runs to count boxes.
    ScriptedDialogs& shown = *dialogs;
    InstallDialogs(std::move(dialogs));
    shell::SetOnLastWindowUnloaded([] {});
    const fs::path app = MakeAppFolder();
    lesson::RegisterLessonWindows();

    // Opening grade 2: created, loaded (list, first movie, music file, pinwheel), painted.
    std::vector<double> opening;
    // Each run shows, paints at once with repaint() and unloads grade 2. Flushing deferred deletes
    // makes the next run build a fresh window rather than reuse one.
    for (int run = 0; run < 25; ++run) {
        QElapsedTimer clock;
        clock.start();
        shell::Window& w = shell::ShowWindow(QStringLiteral("Shz02"));
        w.repaint();
        opening.push_back(clock.nsecsElapsed() / 1e6);
        shell::UnloadWindow(QStringLiteral("Shz02"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Real clicks on grade 1's first ten entries in turn, each followed by painting the movie.
    auto& w = dynamic_cast<lesson::LessonWindow&>(shell::ShowWindow(QStringLiteral("Shz01")));
    QCoreApplication::processEvents();
    QListWidget& list = w.characters();
    std::vector<double> clicks;
    for (int run = 0; run < 300; ++run) {
        // Rows 1 to 9 in turn (run 8 gives row 9, run 9 row 1), so each click selects a row
        // different from the one before.
        const int row = 1 + run % 9;
        QElapsedTimer clock;
        clock.start();
        // A real mouse click at the item's centre in the viewport, so the list's own click
        // handling runs.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row)).center());
        w.movie().repaint();
        clicks.push_back(clock.nsecsElapsed() / 1e6);
        // Runs queued work after the clock stops, so it stays out of the figure but does not pile
        // up.
        QCoreApplication::processEvents();
    }
    // Counted here, so the warning covers only the openings and the clicks.
    const std::size_t boxes = shown.shown().size();

    // The two parts of a click that are not the window's own: the pack's round and the player's.
    std::vector<double> packRounds, playerLoads;
    // The pack call is expected to leave temp.swf in the folder. fs::rename throws if it is
    // missing and replaces kept.swf each round.
    const fs::path movie = app / "temp.swf", kept = app / "kept.swf";
    for (int run = 0; run < 200; ++run) {
        QElapsedTimer clock;
        clock.start();
        com::Object pack = com::CreateObject(QStringLiteral("QMT01.hz1"));
        com::CallByName(pack, QStringLiteral("SaveShz01"), {com::TextArgument(QString::number(101 + run % 9))});
        pack.Release();
        packRounds.push_back(clock.nsecsElapsed() / 1e6);
        fs::rename(movie, kept);
        // Restarted after the rename, so the rename counts in neither figure.
        clock.restart();
        w.movie().SetMovie(QString::fromStdString(kept.string()));
        w.movie().repaint();
        playerLoads.push_back(clock.nsecsElapsed() / 1e6);
    }
    shell::UnloadWindow(QStringLiteral("Shz01"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::error_code ec;
    // With an error code, a failure to remove the folder does not throw.
    fs::remove_all(app, ec);

    Print("list click to the new movie's first frame", Summarise(clicks), 10, clicks.size());
    Print("opening grade 2 (629 entries, first movie)", Summarise(opening), 100, opening.size());
    Print("  of which the pack: create, write, release", Summarise(packRounds), 10, packRounds.size());
    Print("  of which the player: load and paint", Summarise(playerLoads), 10, playerLoads.size());
    if (boxes != 0) std::printf("warning: %zu message boxes were shown during the runs\n", boxes);
    audio::InstallOutput(nullptr);
    return 0;
}
