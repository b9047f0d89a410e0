#include "platform/audio/mixer.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kiwaro::audio {
namespace {

constexpr std::size_t kPullBlock = 512;  // source frames fetched at a time when resampling

// One source and what it takes to bring it to the mixer's rate.
class Voice {
public:
    Voice(SourceId id, int rate, int channels, RenderFunction render)
        : id_(id), channels_(channels), step_(static_cast<double>(rate) / kMixerRate),
          direct_(rate == kMixerRate), render_(std::move(render)) {}

    SourceId id() const { return id_; }
    bool ended() const { return ended_; }

    // Adds up to `frames` frames to the stereo `mix`; marks the voice ended when it runs out.
    void AddTo(float* mix, std::size_t frames) {
        if (direct_) {
            scratch_.resize(frames * channels_);
            const std::size_t got = std::min(render_(scratch_.data(), frames), frames);
            for (std::size_t i = 0; i < got; ++i) Accumulate(mix + 2 * i, scratch_.data() + i * channels_);
            if (got < frames) ended_ = true;
            return;
        }
        if (!primed_) {
            primed_ = true;
            if (!Pull(prev_)) {
                ended_ = true;
                return;
            }
            draining_ = !Pull(next_);
        }
        for (std::size_t i = 0; i < frames; ++i) {
            while (position_ >= 1.0) {
                if (draining_) {
                    ended_ = true;
                    return;
                }
                std::copy(next_, next_ + 2, prev_);
                // After the last frame the sound fades to silence over one source frame.
                draining_ = !Pull(next_);
                position_ -= 1.0;
            }
            const float t = static_cast<float>(position_);
            mix[2 * i] += prev_[0] + (next_[0] - prev_[0]) * t;
            mix[2 * i + 1] += prev_[1] + (next_[1] - prev_[1]) * t;
            position_ += step_;
        }
    }

private:
    void Accumulate(float* out, const float* frame) const {
        out[0] += frame[0];
        out[1] += frame[channels_ == 2 ? 1 : 0];
    }

    // The next source frame as a stereo pair; silence and false when the source has no more.
    bool Pull(float* frame) {
        if (pulled_ == fetched_) {
            fetched_ = pulled_ = 0;
            if (!sourceDone_) {
                scratch_.resize(kPullBlock * channels_);
                fetched_ = std::min(render_(scratch_.data(), kPullBlock), kPullBlock);
                sourceDone_ = fetched_ < kPullBlock;
            }
            if (fetched_ == 0) {
                frame[0] = frame[1] = 0.0f;
                return false;
            }
        }
        const float* f = scratch_.data() + pulled_ * channels_;
        frame[0] = f[0];
        frame[1] = f[channels_ == 2 ? 1 : 0];
        ++pulled_;
        return true;
    }

    SourceId id_;
    int channels_;
    double step_;
    bool direct_;
    RenderFunction render_;
    std::vector<float> scratch_;
    bool ended_ = false;
    // Resampling state: the two source frames around the output position.
    bool primed_ = false;
    bool draining_ = false;  // the source has given its last frame
    bool sourceDone_ = false;
    std::size_t fetched_ = 0, pulled_ = 0;
    float prev_[2] = {0, 0}, next_[2] = {0, 0};
    double position_ = 0.0;
};

struct State {
    std::mutex lock;
    std::vector<Voice> voices;
    SourceId lastId = 0;
    std::function<void(const float*, std::size_t)> observer;
};

// Never destroyed: an output thread may still mix while the program exits.
State& Mixer() {
    static State* state = new State;
    return *state;
}

}  // namespace

SourceId AddSource(int rate, int channels, RenderFunction render) {
    if (rate < 1 || rate > 384000 || channels < 1 || channels > 2 || !render) return 0;
    State& m = Mixer();
    std::lock_guard guard(m.lock);
    const SourceId id = ++m.lastId;
    m.voices.emplace_back(id, rate, channels, std::move(render));
    return id;
}

void RemoveSource(SourceId id) {
    State& m = Mixer();
    std::lock_guard guard(m.lock);
    std::erase_if(m.voices, [id](const Voice& v) { return v.id() == id; });
}

bool IsSourcePlaying(SourceId id) {
    State& m = Mixer();
    std::lock_guard guard(m.lock);
    return std::any_of(m.voices.begin(), m.voices.end(), [id](const Voice& v) { return v.id() == id; });
}

void Mix(float* out, std::size_t frames) {
    State& m = Mixer();
    std::lock_guard guard(m.lock);
    std::fill(out, out + frames * kMixerChannels, 0.0f);
    for (Voice& v : m.voices) v.AddTo(out, frames);
    std::erase_if(m.voices, [](const Voice& v) { return v.ended(); });
    for (std::size_t i = 0; i < frames * kMixerChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    if (m.observer) m.observer(out, frames);
}

void SetMixObserver(std::function<void(const float*, std::size_t)> observer) {
    State& m = Mixer();
    std::lock_guard guard(m.lock);
    m.observer = std::move(observer);
}

}  // namespace kiwaro::audio
