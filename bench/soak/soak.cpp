// Soak run: many selections in one lesson window of an installed application folder, each
// through the list's own selection path (the movie is fetched from the pack, played and its
// file removed), with the event loop running in between. Prints resident memory and open files
// along the way and fails when they grow beyond a small bound, when a file is left in the
// application folder, or when an error box was shown.
//
//   KIWARO_REGISTRY=/tmp/soak/registry cmake --install build --prefix /tmp/soak/app
//   KIWARO_REGISTRY=/tmp/soak/registry build/bench/soak/bench_soak /tmp/soak/app [selections] [grade]
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "child/child.h"
#include "lesson/lesson.h"
#include "lesson/lesson_window.h"
#include "platform/audio/output.h"
#include "platform/dialogs/scripted_dialogs.h"
#include "shell/application.h"
#include "shell/windows.h"

namespace fs = std::filesystem;
using namespace kiwaro;

namespace {

constexpr long kMemoryBoundKiB = 8 * 1024;  // growth allowed after the warm-up
constexpr int kWarmUp = 500;

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

int OpenFiles() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

std::set<std::string> FolderListing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().lexically_relative(folder));
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_soak APPLICATION_FOLDER [selections] [grade 1-6]\n");
        return 2;
    }
    const fs::path app = fs::absolute(argv[1]);
    const int selections = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int grade = argc > 3 ? std::atoi(argv[3]) : 1;
    if (!fs::is_regular_file(app / "mavelo") || selections <= kWarmUp || grade < 1 || grade > 6) {
        std::fprintf(stderr, "bench_soak: %s is no application folder, or the counts are wrong\n", app.c_str());
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    shell::PrepareApplication(qapp);
    audio::InstallOutput(audio::MakeDeviceOrClockOutput());
    auto dialogs = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs& shown = *dialogs;
    InstallDialogs(std::move(dialogs));
    shell::SetOnLastWindowUnloaded([] {});
    child::OverrideApplicationFolder(app);
    lesson::RegisterLessonWindows();

    // The menu writes the skin file on the program's first start; the window needs it.
    if (!fs::exists(app / "skin.skn")) fs::copy_file(KIWARO_SKIN_FILE, app / "skin.skn");

    const QString name = QStringLiteral("Shz0%1").arg(grade);
    const auto folderBefore = FolderListing(app);
    const long rssStart = ResidentKiB();
    const int filesStart = OpenFiles();
    auto& window = dynamic_cast<lesson::LessonWindow&>(shell::ShowWindow(name));
    shell::ListBox& list = window.characters();
    const int entries = list.ListCount();
    if (entries == 0) {
        for (const auto& box : shown.shown()) std::fprintf(stderr, "%s\n", qPrintable(box.text));
        std::fprintf(stderr, "bench_soak: the window of grade %d opened with an empty list\n", grade);
        return 1;
    }

    long rssWarm = 0, rssPeak = 0;
    int filesWarm = 0, filesPeak = 0;
    QElapsedTimer clock;
    clock.start();
    std::printf("%8s %10s %11s %8s\n", "selected", "seconds", "RSS (KiB)", "open fds");
    for (int i = 1; i <= selections; ++i) {
        // Stride through the list so neighbouring selections fetch different movies.
        list.SetListIndex(static_cast<int>((static_cast<long>(i) * 7) % entries));
        QCoreApplication::processEvents();
        if (i == kWarmUp) {
            rssWarm = ResidentKiB();
            filesWarm = OpenFiles();
        }
        if (i >= kWarmUp) {
            rssPeak = std::max(rssPeak, ResidentKiB());
            filesPeak = std::max(filesPeak, OpenFiles());
        }
        if (i % 1000 == 0 || i == kWarmUp) {
            std::printf("%8d %10.1f %11ld %8d\n", i, clock.elapsed() / 1000.0, ResidentKiB(), OpenFiles());
            std::fflush(stdout);
        }
    }
    const double seconds = clock.elapsed() / 1000.0;
    const long rssEnd = ResidentKiB();
    const int filesEnd = OpenFiles();
    shell::UnloadWindow(name);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const int filesClosed = OpenFiles();
    audio::InstallOutput(nullptr);

    // The window's music file and the list that hides it may stay; nothing else may.
    std::set<std::string> added, unexpected;
    for (const std::string& f : FolderListing(app)) {
        if (folderBefore.contains(f)) continue;
        added.insert(f);
        if (f != "temp.mid" && f != ".hidden") unexpected.insert(f);
    }

    std::printf("\n%d selections in %s (%d entries) in %.1f s: %.2f ms a selection\n", selections, qPrintable(name),
                entries, seconds, seconds * 1000 / selections);
    std::printf("resident memory: %ld KiB before the window, %ld after %d selections, %ld at the end (peak %ld): "
                "growth after the warm-up %+ld KiB\n",
                rssStart, rssWarm, kWarmUp, rssEnd, rssPeak, rssEnd - rssWarm);
    std::printf("open files: %d before the window, %d after the warm-up, %d at the end (peak %d), %d once it closed\n",
                filesStart, filesWarm, filesEnd, filesPeak, filesClosed);
    std::printf("files added to the application folder:");
    for (const std::string& f : added) std::printf(" %s", f.c_str());
    std::printf("%s\n", added.empty() ? " none" : "");
    std::printf("message boxes shown: %zu\n", shown.shown().size());
    for (const auto& box : shown.shown()) std::printf("  %s: %s\n", qPrintable(box.title), qPrintable(box.text));

    bool ok = true;
    const auto check = [&ok](bool holds, const char* what) {
        if (!holds) {
            std::printf("FAILED: %s\n", what);
            ok = false;
        }
    };
    check(rssEnd - rssWarm <= kMemoryBoundKiB, "resident memory grew by more than 8 MiB after the warm-up");
    check(filesPeak <= filesWarm + 2 && filesEnd <= filesWarm, "open files grew");
    check(unexpected.empty(), "a file was left in the application folder");
    check(shown.shown().empty(), "an error box was shown");
    return ok ? 0 : 1;
}
