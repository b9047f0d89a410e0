/*
 * Tests the voice functions and audio::PlaySound on VirtualTime's null output, comparing mixed
 * frames with the fixtures' tone samples. ExpectTone checks a range of interleaved stereo frames
 * against a tone read from any starting frame, so a test can see where a voice was cut, restarted
 * or resumed. VoiceBuffer is compared before and after calls to show which calls keep the loaded
 * image. PlaySound is also called directly to check that it refuses images and flags, and that it
 * blocks when called without kSoundAsync.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/resources/resources.h"
#include "sound/voice.h"
#include "tests/sound/fixtures.h"
#include "tests/sound/virtual_time.h"

namespace kiwaro::sound {
namespace {

using testing::kVoiceA;
using testing::kVoiceB;

class Voices : public testing::VirtualTime {
protected:
    // Expects `frames` frames of the mix from `at` to be `tone` from its frame `from`.
    static void ExpectTone(const std::vector<float>& mix, std::size_t at, const testing::ToneSpec& tone,
                           std::size_t from, std::size_t frames) {
        const auto samples = testing::ToneSamples(tone);
        for (std::size_t i = 0; i < frames; ++i) {
            // The tone appears on both channels, scaled so that 16384 becomes 0.5.
            ASSERT_FLOAT_EQ(mix[2 * (at + i)], samples[from + i] / 32768.0f) << "frame " << at + i;
            ASSERT_FLOAT_EQ(mix[2 * (at + i) + 1], samples[from + i] / 32768.0f) << "frame " << at + i;
        }
    }
    // Truncates rate times seconds, so 22050 Hz for 0.5 s gives 11025 frames.
    static std::size_t Frames(const testing::ToneSpec& tone) { return static_cast<std::size_t>(tone.rate * tone.seconds); }
};

TEST_F(Voices, NextVoiceCutsTheFirstAtTheSamplePositionAndStartsFromItsBeginning) {
    PlayVoice(kVoiceA.id, kVoiceA.type);
    auto mix = Advance(1234);
    PlayVoice(kVoiceB.id, kVoiceB.type);
    const auto after = Advance(2000);
    mix.insert(mix.end(), after.begin(), after.end());
    // The first 1234 frames are A from its start, and B then follows directly from its own frame
    // 0.
    ExpectTone(mix, 0, kVoiceA, 0, 1234);
    ExpectTone(mix, 1234, kVoiceB, 0, 2000);
}

TEST_F(Voices, SameVoiceAgainRestartsItAndAVoiceEndsBySelf) {
    PlayVoice(kVoiceA.id, kVoiceA.type);
    Advance(5000);
    PlayVoice(kVoiceA.id, kVoiceA.type);
    // The restarted voice plays in full, and the 500 frames after its end must be silent.
    const auto mix = Advance(Frames(kVoiceA) + 500);
    ExpectTone(mix, 0, kVoiceA, 0, Frames(kVoiceA));
    EXPECT_EQ(testing::Peak({mix.begin() + 2 * Frames(kVoiceA), mix.end()}), 0.0f);
}

TEST_F(Voices, MissingResourceLeavesThePlayingVoiceAndTheBufferAlone) {
    PlayVoice(kVoiceA.id, kVoiceA.type);
    Advance(1000);
    const std::vector<std::byte> before = VoiceBuffer();
    // None of these three id and type pairs is found, so each call must change nothing.
    for (const auto& [id, type] : {std::pair{999, "MAIN"}, std::pair{101, "main"}, std::pair{101, "MID?"}}) {
        PlayVoice(id, type);
    }
    EXPECT_EQ(VoiceBuffer(), before);
    // A goes on from its frame 1000, as if the failed calls never happened.
    ExpectTone(Advance(1000), 0, kVoiceA, 1000, 1000);
}

TEST_F(Voices, StopVoiceSilencesAtOnceKeepsTheBufferAndDoesNothingWhenIdle) {
    StopVoice();  // nothing plays
    EXPECT_EQ(testing::Peak(Advance(100)), 0.0f);
    PlayVoice(kVoiceB.id, kVoiceB.type);
    Advance(300);
    StopVoice();
    EXPECT_EQ(testing::Peak(Advance(1000)), 0.0f);
    const auto image = testing::WaveImage(kVoiceB);
    // After the stop, the buffer still holds B's wave image.
    EXPECT_EQ(VoiceBuffer(), image);
    StopVoice();
    EXPECT_EQ(VoiceBuffer(), image);
}

TEST_F(Voices, ProgramVoiceFormatIsResampledToTheMixerRate) {
    PlayVoice(testing::kVoiceSlow.id, testing::kVoiceSlow.type);
    const auto mix = Advance(3 * 44100);
    std::size_t last = 0;
    for (std::size_t i = 0; i < mix.size() / 2; ++i) {
        if (mix[2 * i] != 0.0f) last = i;
    }
    // The last non-zero frame must fall within 4 frames of the tone's length at 44100 Hz.
    EXPECT_NEAR(static_cast<double>(last), testing::kVoiceSlow.seconds * 44100, 4.0);
    EXPECT_NEAR(testing::Peak(mix), testing::kVoiceSlow.amplitude / 32768.0, 0.01);
}

TEST_F(Voices, DamagedImageIsRefusedSilentlyAndOnlyMemoryImagesPlay) {
    auto image = testing::WaveImage(kVoiceA);
    image.resize(30);
    // An image cut to 30 bytes is refused, and nothing plays.
    EXPECT_FALSE(audio::PlaySound(image.data(), image.size(), 7));
    EXPECT_EQ(testing::Peak(Advance(100)), 0.0f);
    const auto good = testing::WaveImage(kVoiceA);
    // With kSoundAsync as the only flag, even a good image is refused, while 7 plays it.
    EXPECT_FALSE(audio::PlaySound(good.data(), good.size(), audio::kSoundAsync));
    EXPECT_EQ(testing::Peak(Advance(100)), 0.0f);
    EXPECT_TRUE(audio::PlaySound(good.data(), good.size(), 7));
    EXPECT_GT(testing::Peak(Advance(100)), 0.0f);
}

TEST_F(Voices, WithoutTheAsyncFlagTheCallReturnsWhenTheSoundHasPlayed) {
    const auto image = testing::WaveImage(kVoiceA);
    std::atomic<bool> returned = false;
    std::thread caller([&] {
        audio::PlaySound(image.data(), image.size(), audio::kSoundMemory | audio::kSoundNoDefault);
        returned = true;
    });
    // After 30 ms of real time with no frames advanced, the call must still be blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(returned);  // time stands still: the sound cannot have played
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
        Advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(returned);
    audio::PlaySound(nullptr, 0, 0);  // lets a stuck caller go before the join
    caller.join();
}

}  // namespace
}  // namespace kiwaro::sound
