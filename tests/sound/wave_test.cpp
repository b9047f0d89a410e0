/*
 * Tests ParseWave and DecodeFrames on images built by the fixtures' WaveImage. The tests change
 * those images at fixed offsets of the 44-byte header: RIFF size at 4, format size at 16, format
 * tag at 20, channels at 22, rate at 24, block size at 32, bits at 34 and data size at 40. Good
 * images must come back with their layout intact and their samples scaled to floats. Sizes that
 * claim too much are clamped to the image, and every damaged or unsupported layout returns no
 * sound.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/audio/wave.h"
#include "tests/sound/fixtures.h"

namespace kiwaro::audio {
namespace {

using testing::ToneSpec;

std::optional<WaveSound> Parse(const std::vector<std::byte>& image) { return ParseWave(image); }

// Writes a little-endian field into an image (which must hold it).
void Poke(std::vector<std::byte>& b, std::size_t at, std::uint32_t v, int bytes) {
    // A failed assert returns from Poke only, and the calling test goes on.
    ASSERT_LE(at + bytes, b.size());
    // Byte i takes bits 8i to 8i+7, so 0x12345678 is written as 78 56 34 12.
    for (int i = 0; i < bytes; ++i) b.at(at + i) = static_cast<std::byte>(v >> (8 * i) & 0xFF);
}
void Poke32(std::vector<std::byte>& b, std::size_t at, std::uint32_t v) { Poke(b, at, v, 4); }
void Poke16(std::vector<std::byte>& b, std::size_t at, std::uint16_t v) { Poke(b, at, v, 2); }

TEST(WaveParse, ReadsEveryPcmLayoutAndDecodesItsSamples) {
    // Mono and stereo at 16 and at 8 bits, at four rates.
    const ToneSpec layouts[] = {
        {"", 0, 16000, 1, 16, 0.01, 500, 10000},
        {"", 0, 44100, 2, 16, 0.01, 440, 20000},
        {"", 0, 22050, 1, 8, 0.01, 300, 20000},
        {"", 0, 8000, 2, 8, 0.01, 300, 20000},
    };
    for (const ToneSpec& tone : layouts) {
        SCOPED_TRACE(::testing::Message() << tone.rate << " Hz, " << tone.channels << " ch, " << tone.bits << " bit");
        const auto samples = testing::ToneSamples(tone);
        const auto sound = Parse(testing::WaveImage(tone));
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->rate, tone.rate);
        EXPECT_EQ(sound->channels, tone.channels);
        EXPECT_EQ(sound->bits, tone.bits);
        // The frame count times the channel count must equal the number of samples.
        ASSERT_EQ(sound->frames() * tone.channels, samples.size());
        std::vector<float> decoded(samples.size());
        EXPECT_EQ(DecodeFrames(*sound, 0, decoded.data(), sound->frames()), sound->frames());
        for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_FLOAT_EQ(decoded[i], samples[i] / 32768.0f) << i;
        // Decoding from the last frame onward yields 0 frames.
        EXPECT_EQ(DecodeFrames(*sound, sound->frames(), decoded.data(), 10), 0u);
    }
}

TEST(WaveParse, EightBitExtremesAndOddChunksBeforeTheFormat) {
    // An odd-sized chunk before "fmt " is padded to an even length.
    auto image = testing::WaveImage(8000, 1, 8, {-32768, 0, 32512});
    const std::vector<std::byte> extra = {std::byte{'L'}, std::byte{'I'}, std::byte{'S'}, std::byte{'T'},
                                          std::byte{3}, std::byte{0}, std::byte{0}, std::byte{0},
                                          std::byte{1}, std::byte{2}, std::byte{3}, std::byte{0}};
    // Inserted after "RIFF", the size and "WAVE": an 8-byte header claiming 3 bytes, the 3 bytes
    // and one pad byte, 12 bytes in all.
    image.insert(image.begin() + 12, extra.begin(), extra.end());
    // Updates the RIFF size for the 12 added bytes.
    Poke32(image, 4, static_cast<std::uint32_t>(image.size() - 8));
    const auto sound = Parse(image);
    ASSERT_TRUE(sound);
    float out[3];
    ASSERT_EQ(DecodeFrames(*sound, 0, out, 3), 3u);
    // With 8 bits, -32768 is stored as 0 and decodes to -1; 32512 is stored as 255, and 255 - 128
    // = 127 gives 127/128.
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 127 / 128.0f);
}

TEST(WaveParse, SizesThatClaimMoreThanTheImageStopAtItsEnd) {
    const auto good = testing::WaveImage(16000, 1, 16, std::vector<int>(100, 1000));
    auto longRiff = good;
    // The RIFF size is set to its largest value.
    Poke32(longRiff, 4, 0xFFFFFFFF);
    auto longData = good;
    // The data chunk claims far more bytes than follow it.
    Poke32(longData, 40, 0xFFFFFFF0);
    auto cutShort = good;
    cutShort.resize(cutShort.size() - 51);  // 74.5 frames are left: 74 play
    const std::pair<const char*, std::pair<std::vector<std::byte>, std::size_t>> cases[] = {
        {"RIFF size too large", {longRiff, 100}},
        {"data size too large", {longData, 100}},
        {"image cut in a frame", {cutShort, 74}},
    };
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        const auto sound = Parse(c.first);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->frames(), c.second);
        // The samples must lie inside the image, whatever the sizes claimed.
        EXPECT_LE(sound->samples.data() + sound->samples.size(), c.first.data() + c.first.size());
    }
}

TEST(WaveParse, RefusesDamagedAndUnsupportedImages) {
    const auto good = testing::WaveImage(16000, 1, 16, std::vector<int>(100, 1000));
    using Damage = std::function<void(std::vector<std::byte>&)>;
    const std::pair<const char*, Damage> cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"header only", [](auto& b) { b.resize(11); }},
        {"not RIFF", [](auto& b) { b[0] = std::byte{'X'}; }},
        {"not WAVE", [](auto& b) { b[8] = std::byte{'A'}; }},
        {"no format chunk", [](auto& b) { b[12] = std::byte{'x'}; }},
        {"no data chunk", [](auto& b) { b[36] = std::byte{'x'}; }},
        {"cut before the data", [](auto& b) { b.resize(40); }},
        {"format too short", [](auto& b) { Poke32(b, 16, 14); }},
        {"format longer than the image", [](auto& b) { Poke32(b, 16, 0x7FFFFFFF); }},
        {"compressed", [](auto& b) { Poke16(b, 20, 2); }},
        {"three channels", [](auto& b) { Poke16(b, 22, 3); Poke16(b, 32, 6); }},
        {"no channels", [](auto& b) { Poke16(b, 22, 0); }},
        {"24 bits", [](auto& b) { Poke16(b, 34, 24); Poke16(b, 32, 3); }},
        {"rate zero", [](auto& b) { Poke32(b, 24, 0); }},
        {"block size wrong", [](auto& b) { Poke16(b, 32, 4); }},
        {"no samples", [](auto& b) { Poke32(b, 40, 0); b.resize(44); }},
    };
    for (const auto& [name, damage] : cases) {
        auto image = good;
        damage(image);
        // Each damaged copy starts from the same good image, so each case tests a single change.
        EXPECT_FALSE(Parse(image)) << name;
    }
}

}  // namespace
}  // namespace kiwaro::audio
