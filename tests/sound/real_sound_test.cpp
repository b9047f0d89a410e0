// Sound through the real output: a private PulseAudio server with a null sink, the program's
// output on Qt Multimedia, and the sink's monitor recorded with parec.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/output.h"
#include "sound/music.h"
#include "sound/voice.h"
#include "tests/sound/fixtures.h"
#include "tests/support/temp_app_folder.h"

// The current environment, passed on to each spawned child.
extern char** environ;

namespace kiwaro::sound {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A child process, ended with SIGTERM (then SIGKILL) and reaped, within bounded time.
class Child {
public:
    // stdin and stderr go to /dev/null, and stdout goes to stdoutFd when one is given. A failed
    // spawn leaves pid_ at -1, so started() is false.
    Child(const std::vector<std::string>& args, int stdoutFd = -1) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        // The pointers point into args, which stays alive through the spawn call.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { Stop(); }
    bool started() const { return pid_ > 0; }
    // Sends SIGTERM, then polls with WNOHANG every 10 ms for up to 3 s, then kills and waits.
    // Resetting pid_ lets the destructor's call after an explicit Stop return at once.
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + milliseconds(3000);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};


// Records the sink's monitor in a thread and notes when each block arrived.
class Recorder {
public:
    explicit Recorder(const std::string& source) {
        int fds[2];
        // If the pipe cannot be made, parec_ stays null and started() reports false.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        parec_ = std::make_unique<Child>(std::vector<std::string>{"parec", "--device=" + source, "--raw",
                                                                  "--format=s16le", "--rate=44100", "--channels=2",
                                                                  "--latency-msec=10"},
                                         fds[1]);
        ::close(fds[1]);
        reader_ = std::thread([this, fd = fds[0]] {
            char block[4096];
            ssize_t n;
            // Retries reads interrupted by a signal, and ends at end of file or on any other
            // error.
            while ((n = ::read(fd, block, sizeof block)) > 0 || (n < 0 && errno == EINTR)) {
                if (n < 0) continue;
                std::lock_guard guard(lock_);
                bytes_.insert(bytes_.end(), block, block + n);
            }
            ::close(fd);
        });
    }
    ~Recorder() { Stop(); }
    // Stops parec first so the pipe reaches end of file; only then can the reader thread end and
    // be joined.
    void Stop() {
        if (parec_) parec_->Stop();
        if (reader_.joinable()) reader_.join();
    }
    bool started() const { return parec_ && parec_->started(); }
    std::size_t Frames() {
        std::lock_guard guard(lock_);
        // Each frame is two channels of 2-byte samples, so 4 bytes.
        return bytes_.size() / 4;
    }
    // The loudest sample of frames [from, to).
    int Peak(std::size_t from, std::size_t to) {
        std::lock_guard guard(lock_);
        int peak = 0;
        // Walks every 16-bit sample of both channels, so frames [10, 20) read bytes 40 to 79. The
        // bound also stops at what has been recorded so far.
        for (std::size_t i = 4 * from; i + 1 < std::min(4 * to, bytes_.size()); i += 2) {
            std::int16_t sample;
            std::memcpy(&sample, &bytes_[i], 2);
            peak = std::max(peak, std::abs(int{sample}));
        }
        return peak;
    }

private:
    std::unique_ptr<Child> parec_;
    std::thread reader_;
    std::mutex lock_;
    std::vector<char> bytes_;  // s16le stereo as recorded
};

// Pumps Qt events in 10 ms slices while it waits, so Qt-side output work runs during the wait.
void Wait(int ms) {
    const auto until = Clock::now() + milliseconds(ms);
    while (Clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(milliseconds(5));
    }
}

class RealSound : public ::testing::Test {
protected:
    // The environment points every PulseAudio client, this process and parec included, at a
    // private server under the temporary folder.
    void SetUp() override {
        runtime_ = folder_.path() / "pulse";
        fs::create_directories(runtime_);
        const std::string socket = (runtime_ / "native").string();
        ::setenv("PULSE_RUNTIME_PATH", runtime_.c_str(), 1);
        ::setenv("PULSE_STATE_PATH", runtime_.c_str(), 1);
        ::setenv("HOME", folder_.path().c_str(), 1);
        ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        // Runs in the foreground with a null sink named kiwaro at 44100 Hz and an anonymous unix
        // socket.
        server_ = std::make_unique<Child>(std::vector<std::string>{
            "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no", "--disable-shm=yes",
            "--load=module-null-sink sink_name=kiwaro rate=44100",
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
            "--load=module-always-sink"});
        ASSERT_TRUE(server_->started()) << "pulseaudio could not be started";
        // The server is ready once its socket file appears; the test waits for it for up to 10 s.
        const auto deadline = Clock::now() + milliseconds(10000);
        while (!fs::exists(socket) && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(20));
        ASSERT_TRUE(fs::exists(socket)) << "pulseaudio did not come up";
        std::this_thread::sleep_for(milliseconds(200));
    }
    void TearDown() override {
        // Removes the program's output before the server it is connected to goes away.
        audio::InstallOutput(nullptr);
        server_->Stop();
    }

    testing::TempAppFolder folder_;
    fs::path runtime_;
    std::unique_ptr<Child> server_;
};

TEST_F(RealSound, VoiceAndMusicReachTheSinkAndStopWhenTold) {
    int argc = 1;
    char name[] = "test_sound_real";
    char* argv[] = {name, nullptr};
    // The Qt application object lives for the whole test, longer than the device output made
    // below.
    QCoreApplication app(argc, argv);
    auto device = audio::MakeDeviceOutput();
    ASSERT_TRUE(device) << "no sound device opened on the private server";
    audio::InstallOutput(std::move(device));

    // The monitor source of the kiwaro null sink, that is, everything played into it.
    Recorder recorder("kiwaro.monitor");
    ASSERT_TRUE(recorder.started());
    // The monitor takes a while to deliver its first frames; from then on they flow steadily.
    const auto deadline = Clock::now() + milliseconds(10000);
    while (recorder.Frames() < 4410 && Clock::now() < deadline) Wait(20);
    ASSERT_GE(recorder.Frames(), 4410u) << "the sink's monitor delivers nothing";
    const auto at = [&] { return recorder.Frames(); };
    constexpr int kLoud = 300;   // a 16-bit sample; the fixtures peak near 10000
    constexpr int kQuiet = 20;

    const std::size_t quietStart = at();
    Wait(300);
    EXPECT_LE(recorder.Peak(quietStart, at()), kQuiet) << "the sink is not silent before anything plays";

    PlayVoice(testing::kVoiceSlow.id, testing::kVoiceSlow.type);
    // Lets 250 ms of latency pass before the window used for measuring starts.
    Wait(250);
    const std::size_t voiceFrom = at();
    Wait(400);
    const std::size_t voiceTo = at();
    StopVoice();
    Wait(500);  // what the sink and the recorder still hold drains away
    const std::size_t afterVoice = at();
    Wait(400);
    const std::size_t afterVoiceEnd = at();

    MusicPlayer player;
    player.PrepareMusicFile(testing::kLongTuneId);
    player.RestartMusic();
    Wait(300);
    const std::size_t musicFrom = at();
    Wait(800);
    const std::size_t musicTo = at();
    player.PauseMusic();
    Wait(500);
    const std::size_t afterPause = at();
    Wait(500);
    const std::size_t afterPauseEnd = at();
    player.CloseMusic();
    recorder.Stop();
    audio::InstallOutput(nullptr);  // while the Qt application object is still there

    // At 44100 Hz, a 400 ms window should hold well over a quarter second, 11025 frames.
    EXPECT_GT(voiceTo, voiceFrom + 44100 / 4) << "the recording does not flow";
    EXPECT_GE(recorder.Peak(voiceFrom, voiceTo), kLoud) << "no voice while it plays";
    EXPECT_LE(recorder.Peak(afterVoice, afterVoiceEnd), kQuiet) << "sound after StopVoice";
    EXPECT_GE(recorder.Peak(musicFrom, musicTo), kLoud) << "no music while it plays";
    EXPECT_LE(recorder.Peak(afterPause, afterPauseEnd), kQuiet) << "sound after PauseMusic";
}

}  // namespace
}  // namespace kiwaro::sound
