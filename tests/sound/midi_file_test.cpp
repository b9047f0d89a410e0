/*
 * Tests ParseMidi, which turns a MIDI file's bytes into events timed in output frames at a given
 * rate, plus the frame of the last event. Files come from the fixture builders or from
 * SingleTrack, which wraps a hand-written track body in a format 0 header. The tests check timing
 * through tempo changes, running status and timecode division, and check that damaged or
 * unsupported files give no result.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/mci/midi_file.h"
#include "tests/sound/fixtures.h"

namespace kiwaro::mci {
namespace {

std::vector<std::byte> Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

// A format 0 file around one track body, with the given division.
std::vector<std::byte> SingleTrack(const std::vector<std::byte>& body, int division = 480) {
    // The header is format 0 with one track, and the division is stored big-endian in bytes 12 and
    // 13.
    auto file = Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, division >> 8 & 0xFF, division & 0xFF,
                       'M', 'T', 'r', 'k', 0, 0, 0, 0});
    // Only the low byte of the track length is set, so bodies must stay under 256 bytes.
    file[21] = static_cast<std::byte>(body.size());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST(MidiFile, TimesEventsByTempoAndEndsAtTheLastEvent) {
    // At 44100 frames a second, the one-second ShortTune ends at frame 44100.
    const auto tune = ParseMidi(testing::ShortTune(), 44100);
    ASSERT_TRUE(tune);
    EXPECT_EQ(tune->endFrame, 44100u);
    ASSERT_EQ(tune->events.size(), 5u);  // program change, two notes on and off
    EXPECT_EQ(tune->events[0].status, 0xC0);
    // The tempo meta event is not kept among the events, which is why the count above is five.
    EXPECT_EQ(tune->events[1].frame, 0u);
    // Tick 480 at 500000 microseconds a quarter and 480 ticks a quarter is half a second, or 22050
    // frames.
    EXPECT_EQ(tune->events[2].frame, 22050u);
    EXPECT_EQ(tune->events[2].status, 0x80);  // the note off comes before the next note on
    EXPECT_EQ(tune->events[3].status, 0x90);
}

TEST(MidiFile, ReadsRunningStatusTempoChangesAndTimecodeDivision) {
    // 480 ticks at 500000 us, then a tempo of 250000 us, then 480 ticks: 0.5 s + 0.25 s.
    const auto tempo = SingleTrack(Bytes({0x00, 0x90, 60, 100, 0x83, 0x60, 60, 0, 0x00, 0xFF, 0x51, 3, 0x03, 0xD0,
                                          0x90, 0x00, 0x90, 62, 100, 0x83, 0x60, 0x80, 62, 0, 0x00, 0xFF, 0x2F, 0}));
    // At a rate of 1000, each frame is one millisecond.
    const auto a = ParseMidi(tempo, 1000);
    ASSERT_TRUE(a);
    // The two meta events are read but not kept, leaving four note events.
    ASSERT_EQ(a->events.size(), 4u);
    // The second event has no status byte of its own and reuses 0x90.
    EXPECT_EQ(a->events[1].status, 0x90);  // running status
    EXPECT_EQ(a->events[1].frame, 500u);
    // 480 ticks at 250000 microseconds a quarter add 250 ms to the 500 already passed.
    EXPECT_EQ(a->events[3].frame, 750u);
    EXPECT_EQ(a->endFrame, 750u);

    // 25 frames a second, 40 ticks a frame: a tick is a millisecond, whatever the tempo.
    const auto timecode = SingleTrack(Bytes({0x00, 0xFF, 0x51, 3, 0x01, 0x00, 0x00, 0x87, 0x68, 0x90, 60, 100,
                                             0x00, 0xFF, 0x2F, 0}),
                                      0xE728);
    const auto b = ParseMidi(timecode, 1000);
    ASSERT_TRUE(b);
    // The delta 0x87, 0x68 is 7 * 128 + 104 = 1000 ticks, one second at 1000 ticks a second, so
    // the tempo meta event has no effect.
    EXPECT_EQ(b->endFrame, 1000u);
}

TEST(MidiFile, RefusesWhatIsNotASoundMidiFile) {
    const auto good = testing::ShortTune();
    using Damage = std::function<void(std::vector<std::byte>&)>;
    const std::pair<const char*, Damage> cases[] = {
        {"empty", [](auto& f) { f.clear(); }},
        {"a wave file", [](auto& f) { f = testing::WaveImage(testing::kVoiceA); }},
        {"header cut", [](auto& f) { f.resize(10); }},
        {"format 2", [](auto& f) { f[9] = std::byte{2}; }},
        {"no tracks", [](auto& f) { f[11] = std::byte{0}; }},
        {"division zero", [](auto& f) { f[12] = f[13] = std::byte{0}; }},
        {"bad timecode rate", [](auto& f) { f[12] = std::byte{0xF0}; }},
        {"second track missing", [](auto& f) { f.resize(14 + 8 + 11); }},
        {"track longer than the file", [](auto& f) { f[21] = std::byte{0x7F}; }},
        {"event cut inside its track", [](auto& f) { f[14 + 8 + 11 + 7] = std::byte{4}; }},
    };
    for (const auto& [name, damage] : cases) {
        // Each damage starts from a fresh copy of the good file, so every case tests one fault
        // alone.
        auto file = good;
        damage(file);
        EXPECT_FALSE(ParseMidi(file, 44100)) << name;
    }
    const std::pair<const char*, std::vector<std::byte>> bodies[] = {
        {"data without a status", Bytes({0x00, 60, 100})},
        {"quantity of five bytes", Bytes({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100})},
        {"system common message", Bytes({0x00, 0xF2, 0, 0})},
        {"meta longer than the track", Bytes({0x00, 0xFF, 0x01, 0x7F, 'a'})},
        {"longer than a day", Bytes({0x8F, 0xFF, 0xFF, 0x7F, 0x90, 60, 100, 0x8F, 0xFF, 0xFF, 0x7F, 0x80, 60, 0})},
    };
    // With division 1 a tick is a whole quarter note, so the large deltas in the last body add up
    // to more than a day.
    for (const auto& [name, body] : bodies) EXPECT_FALSE(ParseMidi(SingleTrack(body, 1), 44100)) << name;
}

}  // namespace
}  // namespace kiwaro::mci
