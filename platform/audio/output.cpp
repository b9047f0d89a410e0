#include "platform/audio/output.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/audio/mixer.h"

namespace kiwaro::audio {
namespace {

// Renders the mix as the real clock runs and drops it, on a thread of its own.
class ClockOutput : public Output {
public:
    ClockOutput() : thread_([this] { Run(); }) {}
    ~ClockOutput() override {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void Run() {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        std::uint64_t rendered = 0;
        std::vector<float> block;
        std::unique_lock guard(lock_);
        while (!wake_.wait_for(guard, std::chrono::milliseconds(10), [this] { return stopping_; })) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
            const std::uint64_t due = static_cast<std::uint64_t>(elapsed.count()) * kMixerRate / 1000000;
            // After a stall (a suspended machine) skip ahead rather than render minutes at once.
            if (due - rendered > kMixerRate) rendered = due - kMixerRate / 10;
            const std::size_t frames = static_cast<std::size_t>(due - rendered);
            if (frames == 0) continue;
            block.resize(frames * kMixerChannels);
            guard.unlock();
            Mix(block.data(), frames);
            guard.lock();
            rendered = due;
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

// Opens the device on a thread of its own, so the caller does not wait for the sound server;
// the clock takes over when no device opens. Nothing pulls the mixer until then: a voice started
// in the meantime is heard once the device runs.
class DeviceOrClockOutput : public Output {
public:
    DeviceOrClockOutput()
        : opener_([this] {
              auto chosen = MakeDeviceOutput();
              if (!chosen) chosen = MakeClockOutput();
              std::lock_guard guard(lock_);
              chosen_ = std::move(chosen);
          }) {}
    ~DeviceOrClockOutput() override {
        opener_.join();
        std::lock_guard guard(lock_);
        chosen_.reset();
    }

private:
    std::mutex lock_;
    std::unique_ptr<Output> chosen_;
    std::thread opener_;  // last: starts once the members above exist
};

std::mutex& InstalledLock() {
    static std::mutex lock;
    return lock;
}

std::unique_ptr<Output>& Installed() {
    static std::unique_ptr<Output> output;
    return output;
}

}  // namespace

void NullOutput::Advance(std::size_t frames, std::vector<float>* captured) {
    std::vector<float> local;
    std::vector<float>& out = captured ? *captured : local;
    const std::size_t at = out.size();
    out.resize(at + frames * kMixerChannels);
    Mix(out.data() + at, frames);
}

std::unique_ptr<Output> MakeClockOutput() { return std::make_unique<ClockOutput>(); }

std::unique_ptr<Output> MakeDeviceOrClockOutput() { return std::make_unique<DeviceOrClockOutput>(); }

void InstallOutput(std::unique_ptr<Output> output) {
    std::unique_ptr<Output> old;
    {
        std::lock_guard guard(InstalledLock());
        old = std::exchange(Installed(), std::move(output));
    }
    // Dropped outside the lock: stopping a device waits for its thread.
}

}  // namespace kiwaro::audio
