// Sound figures: the delay from PlayVoice to the first sounding sample leaving the mixer, on the
// sound device (when one opens) and on the real-clock output; and the share of one core that
// music takes while it plays. Medians over repeated runs.
#include <time.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "child/child.h"
#include "platform/audio/mixer.h"
#include "platform/audio/output.h"
#include "sound/music.h"
#include "sound/voice.h"
#include "tests/sound/fixtures.h"

namespace {

using namespace kiwaro;
using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

void Pump(std::chrono::milliseconds d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Milliseconds from PlayVoice to the first block with sound leaving the mixer, over `runs` runs.
std::vector<double> VoiceDelays(int runs) {
    std::atomic<std::int64_t> heard{0};
    audio::SetMixObserver([&](const float* mix, std::size_t frames) {
        if (heard.load() != 0) return;
        for (std::size_t i = 0; i < 2 * frames; ++i) {
            if (mix[i] != 0.0f) {
                heard = Clock::now().time_since_epoch().count();
                return;
            }
        }
    });
    std::vector<double> delays;
    for (int run = 0; run < runs; ++run) {
        sound::StopVoice();
        Pump(std::chrono::milliseconds(30 + run % 7 * 3));  // start at varying points of a period
        heard = 0;
        const auto start = Clock::now();
        sound::PlayVoice(testing::kVoiceSlow.id, testing::kVoiceSlow.type);
        while (heard.load() == 0 && Clock::now() - start < std::chrono::seconds(1)) Pump(std::chrono::milliseconds(0));
        if (heard.load() == 0) continue;
        const auto at = Clock::time_point(Clock::duration(heard.load()));
        delays.push_back(std::chrono::duration<double, std::milli>(at - start).count());
    }
    sound::StopVoice();
    audio::SetMixObserver(nullptr);
    return delays;
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Share of one core (percent) over `seconds` of music, the whole process counted.
double MusicCpuShare(double seconds) {
    sound::MusicPlayer player;
    player.PrepareMusicFile(testing::kLongTuneId);
    player.RestartMusic();
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    Pump(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double used = CpuSeconds() - cpu;
    player.CloseMusic();
    return 100.0 * used / wall;
}

void Report(const char* output) {
    const auto delays = VoiceDelays(40);
    if (delays.empty()) {
        std::printf("%-7s voice delay: no sound left the mixer\n", output);
        return;
    }
    std::printf("%-7s voice delay to the first sounding sample: median %.1f ms, p90 %.1f ms, max %.1f ms (%zu runs)\n",
                output, Percentile(delays, 0.5), Percentile(delays, 0.9), Percentile(delays, 1.0), delays.size());
    std::vector<double> shares;
    for (int run = 0; run < 3; ++run) shares.push_back(MusicCpuShare(3.5));
    std::printf("%-7s CPU while music plays: median %.1f %% of one core (3 runs of 3.5 s)\n", output, Percentile(shares, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto folder = std::filesystem::temp_directory_path() / ("kiwaro-sound-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    child::OverrideApplicationFolder(folder);

    if (auto device = audio::MakeDeviceOutput()) {
        audio::InstallOutput(std::move(device));
        Report("device");
    } else {
        std::printf("device  no sound device opens here\n");
    }
    audio::InstallOutput(audio::MakeClockOutput());
    Report("clock");
    audio::InstallOutput(nullptr);
    std::filesystem::remove_all(folder);
    return 0;
}
