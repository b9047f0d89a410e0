/*
 * Tests the mixer through VirtualTime, where Advance renders a number of frames and returns the
 * interleaved stereo mix. Sources are render functions that fill a buffer and return how many
 * frames they wrote. A source that returns fewer frames than asked is treated as ended. The tests
 * cover mono spreading and clamping, refused formats, resampling of other rates and the mix
 * observer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/audio/mixer.h"
#include "tests/sound/virtual_time.h"

namespace kiwaro::audio {
namespace {

using Mixer = testing::VirtualTime;

// A source of constant frames, `length` of them.
RenderFunction Constant(std::vector<float> frame, std::size_t length) {
    // Copies the frame and counts down what is left, so once the length is used up the function
    // returns fewer frames than asked and then 0, ending the source.
    return [frame, left = length](float* out, std::size_t frames) mutable {
        const std::size_t n = std::min(frames, left);
        for (std::size_t i = 0; i < n; ++i) std::copy(frame.begin(), frame.end(), out + i * frame.size());
        left -= n;
        return n;
    };
}

TEST_F(Mixer, SpreadsMonoOverBothSidesKeepsStereoAndClampsTheSum) {
    const SourceId mono = AddSource(kMixerRate, 1, Constant({0.7f}, 1000));
    const SourceId stereo = AddSource(kMixerRate, 2, Constant({0.2f, -0.9f}, 50));
    const auto mix = Advance(100);
    // Left is 0.7 + 0.2 = 0.9 and right is 0.7 - 0.9 = -0.2. The mix is interleaved, so index 98
    // is still frame 49, the stereo source's last.
    EXPECT_FLOAT_EQ(mix[0], 0.9f);
    EXPECT_FLOAT_EQ(mix[1], -0.2f);
    EXPECT_FLOAT_EQ(mix[98], 0.9f);
    EXPECT_FLOAT_EQ(mix[100], 0.7f);  // the stereo source has ended
    EXPECT_FLOAT_EQ(mix[101], 0.7f);
    EXPECT_FALSE(IsSourcePlaying(stereo));
    EXPECT_TRUE(IsSourcePlaying(mono));

    const SourceId loud = AddSource(kMixerRate, 2, Constant({0.8f, -0.8f}, 10));
    const auto clamped = Advance(1);
    // 0.7 + 0.8 = 1.5 clamps to 1.0, while the right side, 0.7 - 0.8 = -0.1, is already within
    // range.
    EXPECT_FLOAT_EQ(clamped[0], 1.0f);
    EXPECT_FLOAT_EQ(clamped[1], -0.1f);
    RemoveSource(loud);
    EXPECT_FALSE(IsSourcePlaying(loud));
    EXPECT_FLOAT_EQ(Advance(1)[0], 0.7f);
    RemoveSource(mono);
    EXPECT_EQ(testing::Peak(Advance(10)), 0.0f);
}

TEST_F(Mixer, RefusesUnusableFormats) {
    // A refused source gets id 0.
    EXPECT_EQ(AddSource(0, 1, Constant({0}, 1)), 0u);
    EXPECT_EQ(AddSource(kMixerRate, 3, Constant({0, 0, 0}, 1)), 0u);
    EXPECT_EQ(AddSource(kMixerRate, 0, Constant({}, 1)), 0u);
    EXPECT_EQ(AddSource(kMixerRate, 1, nullptr), 0u);
}

TEST_F(Mixer, ResamplesOtherRatesKeepingLengthAndPitch) {
    for (const int rate : {8000, 16000, 22050, 48000, 96000}) {
        SCOPED_TRACE(rate);
        const double hz = 1000;
        const std::size_t frames = static_cast<std::size_t>(rate);  // one second
        AddSource(rate, 1, [rate, hz, frames, at = std::size_t{0}](float* out, std::size_t n) mutable {
            n = std::min(n, frames - at);
            for (std::size_t i = 0; i < n; ++i, ++at) out[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * at / rate));
            return n;
        });
        const auto mix = Advance(kMixerRate + 1000);
        // last is the final frame with sound on the left side, and rises counts upward zero
        // crossings, one per cycle.
        std::size_t last = 0, rises = 0;
        for (std::size_t i = 1; i < mix.size() / 2; ++i) {
            if (mix[2 * i] != 0.0f) last = i;
            if (mix[2 * (i - 1)] < 0 && mix[2 * i] >= 0) ++rises;
        }
        // The tolerance is one frame plus one source frame measured in mixer frames, so coarser
        // rates get more slack.
        EXPECT_NEAR(static_cast<double>(last), kMixerRate, 1.0 + kMixerRate / rate);
        // One second of a 1000 Hz tone must keep about 1000 cycles.
        EXPECT_NEAR(static_cast<double>(rises), hz, 1.0);
    }
}

TEST_F(Mixer, ObserverSeesEveryBlockAsItLeaves) {
    std::size_t seen = 0;
    float first = 0;
    SetMixObserver([&](const float* mix, std::size_t frames) {
        if (seen == 0) first = mix[0];
        seen += frames;
    });
    AddSource(kMixerRate, 1, Constant({0.25f}, 5));
    Advance(64);
    Advance(64);
    // Once the observer is cleared the third block goes unseen, so the total stays 2 * 64 = 128.
    SetMixObserver(nullptr);
    Advance(64);
    EXPECT_EQ(seen, 128u);
    EXPECT_FLOAT_EQ(first, 0.25f);
}

}  // namespace
}  // namespace kiwaro::audio
