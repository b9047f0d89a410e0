// How long the window does not answer while crafted movies load and play: a timer on the
// window's thread fires every 5 ms, and the longest gap between its firings is the longest the
// window stood still. Each movie plays for three seconds in a shown 600 x 480 player, after
// SetMovie (which counts: it runs on the window's thread too).
// Usage: bench_movie_latency [seconds per movie] [only movies whose name holds this]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "platform/flashplayer/flashplayer.h"
#include "platform/swf/swf.h"
#include "tests/support/crafted_movies.h"

namespace {

using namespace kiwaro;

struct Crafted {
    const char* name;
    swf::Movie movie;
};

// The kinds of movie that stalled the window, as sent, and the worst of each kind that the
// player's bounds let through.
std::vector<Crafted> Movies() {
    return {
        {"nothing: the machine's own noise", testing::CraftedMovie({swf::ShowFrame{}})},
        {"5,000 sounds started at once", testing::ManySounds(5000, 5000)},
        {"at the bound: 256 sounds, 64 started", testing::ManySounds(256, 64)},
        {"id defined twice: 10 x 10 stars", testing::RedefinedId(10, 10, 4000)},
        {"100,000 wide diagonal strokes",
         testing::CraftedMovie({testing::WideStrokes(1, 100000, 2000), testing::PlaceAt(1, 1), swf::ShowFrame{}})},
        {"at the bound: 1,300 wide strokes",
         testing::CraftedMovie({testing::WideStrokes(1, 1300, 400), testing::PlaceAt(1, 1), swf::ShowFrame{}})},
        {"5,000 full-stage fills", testing::FullStageFills(5000)},
        {"at the bound: 400 full-stage fills", testing::FullStageFills(400)},
        {"2,000 nested masks", testing::NestedMasks(2000)},
        {"at the bound: 256 nested masks", testing::NestedMasks(256)},
        {"at the bound: a 100,000-edge star",
         testing::CraftedMovie({testing::Star(1, 100000), testing::PlaceAt(1, 1), swf::ShowFrame{}})},
    };
}

double Ms(qint64 ns) { return static_cast<double>(ns) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    std::printf("crafted movies in a shown 600 x 480 player, %d s each: the longest the window's thread did not answer\n",
                seconds);
    std::printf("  %-38s %10s %12s %14s %8s %8s\n", "movie", "outcome", "SetMovie ms", "longest gap ms", "p99 ms", "gaps>100");
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    for (const Crafted& c : Movies()) {
        if (!QString::fromUtf8(c.name).contains(only)) continue;
        const auto bytes = swf::Write(c.movie, true);
        const QString path = dir.filePath(QStringLiteral("crafted.swf"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        f.close();

        QWidget panel;
        panel.resize(600, 480);
        auto* player = new flashplayer::FlashPlayer(&panel);
        player->setGeometry(0, 0, 600, 480);
        panel.show();
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longest = 0;
        int slow = 0;
        std::vector<qint64> gaps;
        QTimer sampler;
        sampler.setTimerType(Qt::PreciseTimer);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            slow += now - last > 100'000'000;
            gaps.push_back(now - last);
            last = now;
        });
        sampler.start(5);
        QEventLoop loop;
        // SetMovie runs from the event loop, as a click would start it.
        QString outcome = QStringLiteral("played");
        double set_ms = 0;
        QTimer::singleShot(0, [&] {
            const qint64 before = clock.nsecsElapsed();
            try {
                player->SetMovie(path);
            } catch (const std::exception&) {
                outcome = QStringLiteral("refused");
            }
            set_ms = Ms(clock.nsecsElapsed() - before);
            QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        });
        loop.exec();
        sampler.stop();
        std::sort(gaps.begin(), gaps.end());
        const double p99 = gaps.empty() ? 0 : Ms(gaps[gaps.size() * 99 / 100]);
        std::printf("  %-38s %10s %12.1f %14.1f %8.1f %8d\n", c.name, qPrintable(outcome), set_ms, Ms(longest), p99, slow);
        std::fflush(stdout);
        player->SetMovie(QString());
    }
    return 0;
}
