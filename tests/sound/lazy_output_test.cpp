// What the program does at start for its sound: nothing that waits. FluidSynth stays unloaded
// until a tune opens, and the sound output is chosen on a thread of its own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/audio/mixer.h"
#include "platform/audio/output.h"
#include "platform/mci/mci.h"
#include "tests/sound/fixtures.h"
#include "tests/sound/virtual_time.h"
#include "tests/support/temp_app_folder.h"

namespace kiwaro {
namespace {

bool Loaded(const char* library) {
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) ::dlclose(handle);  // only drops the count NOLOAD added
    return handle != nullptr;
}

bool SynthLoaded() { return Loaded(KIWARO_FLUIDSYNTH_LIBRARY); }

using LazySynth = testing::VirtualTime;

// The only test of this program that opens a tune, so the library's state before it is the
// program's own.
TEST_F(LazySynth, FluidSynthIsLoadedByTheFirstTuneThatOpensAndThenPlaysIt) {
    testing::TempAppFolder folder;
    const std::string tune = (folder / "tune.mid").string();
    testing::WriteBytes(tune, testing::AsString(testing::ShortTune()));

    EXPECT_FALSE(SynthLoaded()) << "linked in, or loaded before any tune";
    EXPECT_NE(mci::SendString("open \"" + (folder / "missing.mid").string() + "\"", nullptr, 0), 0u);
    EXPECT_FALSE(SynthLoaded()) << "a file that does not open needs no synthesizer";

    ASSERT_EQ(mci::SendString("open \"" + tune + "\"", nullptr, 0), 0u);
    EXPECT_TRUE(SynthLoaded());
    ASSERT_EQ(mci::SendString("play \"" + tune + "\"", nullptr, 0), 0u);
    EXPECT_GT(testing::Peak(Advance(44100 / 2)), 0.01f) << "the loaded synthesizer sounds";
    EXPECT_EQ(mci::SendString("close \"" + tune + "\"", nullptr, 0), 0u);
}

// Counts the frames the installed output pulls from the mixer.
class PulledFrames {
public:
    PulledFrames()
        : id_(audio::AddSource(audio::kMixerRate, 2, [this](float* out, std::size_t frames) {
              std::fill(out, out + 2 * frames, 0.0f);
              pulled_ += frames;
              return frames;
          })) {}
    ~PulledFrames() { audio::RemoveSource(id_); }
    std::size_t Count() const { return pulled_; }

private:
    std::atomic<std::size_t> pulled_{0};
    audio::SourceId id_;
};

TEST(DeviceOrClock, PullsTheMixOnceItHasChosenAndStopsWhenReplaced) {
    PulledFrames frames;
    audio::InstallOutput(audio::MakeDeviceOrClockOutput());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (frames.Count() < audio::kMixerRate / 10 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(frames.Count(), std::size_t(audio::kMixerRate / 10)) << "neither device nor clock pulls the mix";
    audio::InstallOutput(nullptr);
    const std::size_t stopped = frames.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(frames.Count(), stopped) << "the output runs on after it was replaced";
}

// Qt Multimedia comes with the sound device's module, when the program first opens the device;
// without a Qt application there is no device to open and nothing is loaded.
TEST(DeviceOrClock, QtMultimediaIsLoadedByTheFirstDeviceOpeningOnly) {
    EXPECT_FALSE(Loaded("libQt6Multimedia.so.6")) << "linked in";
    audio::InstallOutput(audio::MakeDeviceOrClockOutput());
    audio::InstallOutput(nullptr);
    EXPECT_FALSE(Loaded("libQt6Multimedia.so.6")) << "loaded without a Qt application";
    {
        int argc = 1;
        char name[] = "test_sound_lazy";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        audio::InstallOutput(audio::MakeDeviceOrClockOutput());
        audio::InstallOutput(nullptr);  // waits for the choice
        EXPECT_TRUE(Loaded("libQt6Multimedia.so.6")) << "the device's module was not loaded";
    }
}

TEST(DeviceOrClock, ReplacedWhileStillChoosingLeavesNothingRunning) {
    PulledFrames frames;
    for (int i = 0; i < 5; ++i) {
        audio::InstallOutput(audio::MakeDeviceOrClockOutput());
        audio::InstallOutput(nullptr);  // waits for the choice, then drops what was chosen
    }
    const std::size_t stopped = frames.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(frames.Count(), stopped);
}

}  // namespace
}  // namespace kiwaro
