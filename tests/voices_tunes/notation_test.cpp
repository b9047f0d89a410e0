// The tune notation reader and the MIDI file writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/tunes/notation.h"
#include "content/tunes/smf.h"

namespace {

using kiwaro::tunes::NotationError;
using kiwaro::tunes::ReadTune;
using kiwaro::tunes::WriteSmf;

constexpr int Q = kiwaro::tunes::kTicksPerQuarter;

const std::string kHeader = "title t\ntempo 120\nmeter 4/4\n";

TEST(Notation, ReadsLengthsDotsTiesChordsPickupAndRepeat) {
    const auto tune = ReadTune(
        "title Test  # comment\n"
        "tempo 90\nmeter 3/4\nkey F\npickup q\nrepeat 2\n"
        "track a program 1 gate 100 velocity 70\n"
        "| G4q | C5h. | Bb4e. A4s G4q~ G4 |\n"
        "| [C3 E3 G3]h. | F#2q C#-1 r |\n");
    EXPECT_EQ(tune.title, "Test");
    EXPECT_EQ(tune.tempo, 90);
    EXPECT_EQ(tune.meterTop, 3);
    EXPECT_EQ(tune.keySharps, -1);
    // The music lasts a pickup and four bars; repeated once.
    const int once = Q + 4 * 3 * Q;
    EXPECT_EQ(tune.length, 2 * once);
    ASSERT_EQ(tune.tracks.size(), 1u);
    const auto& notes = tune.tracks[0].notes;
    struct Expected {
        int start, sounding, key;
    };
    const std::vector<Expected> expected = {
        {0, Q, 67},                                 // G4 pickup
        {Q, 3 * Q, 72},                             // C5 dotted half
        {4 * Q, 3 * Q / 4, 70},                     // Bb4 dotted eighth
        {4 * Q + 3 * Q / 4, Q / 4, 69},             // A4 sixteenth
        {5 * Q, 2 * Q, 67},                         // G4 tied over two quarters
        {7 * Q, 3 * Q, 48}, {7 * Q, 3 * Q, 52}, {7 * Q, 3 * Q, 55},  // chord
        {10 * Q, Q, 42},                            // F#2
        {11 * Q, Q, 1},                             // C#-1, the length kept from the note before
    };
    ASSERT_EQ(notes.size(), 2 * expected.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const auto& e = expected[i % expected.size()];
        const int offset = i < expected.size() ? 0 : once;
        EXPECT_EQ(notes[i].start, e.start + offset) << "note " << i;
        EXPECT_EQ(notes[i].sounding, e.sounding) << "note " << i;
        EXPECT_EQ(notes[i].key, e.key) << "note " << i;
        EXPECT_EQ(notes[i].velocity, 70);
    }
}

TEST(Notation, GateShortensNotesByAtMostAThirtySecond) {
    const auto tune = ReadTune(kHeader + "track a program 1 gate 90\n| C4e C4 C4h. | C4w |\n");
    const auto& n = tune.tracks[0].notes;
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[0].sounding, Q / 2 - Q / 20);  // a tenth of an eighth
    EXPECT_EQ(n[2].sounding, 3 * Q - Q / 8);  // capped
    EXPECT_EQ(n[3].sounding, 4 * Q - Q / 8);
}

TEST(Notation, ChannelsCountFromOneAndSkipThePercussionChannel) {
    std::string text = kHeader;
    for (int i = 0; i < 10; ++i) text += "track t" + std::to_string(i) + " program 1\n| C4w |\n";
    text += "track drums channel 10\n| C2w |\n";
    const auto tune = ReadTune(text);
    ASSERT_EQ(tune.tracks.size(), 11u);
    EXPECT_EQ(tune.tracks[0].channel, 0);
    EXPECT_EQ(tune.tracks[8].channel, 8);
    EXPECT_EQ(tune.tracks[9].channel, 10);
    EXPECT_EQ(tune.tracks[10].channel, 9);
    EXPECT_EQ(tune.tracks[0].program, 0);
}

struct BadTune {
    const char* name;
    std::string text;
    const char* message;
};

class BadTuneTest : public ::testing::TestWithParam<BadTune> {};

TEST_P(BadTuneTest, IsRefusedWithItsLineAndReason) {
    try {
        ReadTune(GetParam().text);
        FAIL() << "accepted";
    } catch (const NotationError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

const std::string kTrack = kHeader + "track a program 1\n";

INSTANTIATE_TEST_SUITE_P(
    Mistakes, BadTuneTest,
    ::testing::Values(
        BadTune{"BarTooLong", kTrack + "| C4q D4 E4 F4 G4 |\n", "line 5: bar 1 of track a holds 5 quarter notes, it should hold 4"},
        BadTune{"SecondBarShort", kTrack + "| C4w | C4h. |\n", "bar 2 of track a holds 3 quarter notes"},
        BadTune{"PickupWrong", kHeader + "pickup e\ntrack a program 1\n| C4q | C4w |\n", "holds 1 quarter notes, it should hold 0.5"},
        BadTune{"NotANote", kTrack + "| H4w |\n", "\"H4w\" is not a note"},
        BadTune{"NoOctave", kTrack + "| Cw |\n", "\"Cw\" is not a note"},
        BadTune{"KeyTooHigh", kTrack + "| G#9w |\n", "outside the MIDI keys"},
        BadTune{"Trailing", kTrack + "| C4qx C4h. |\n", "cannot read \"C4qx\""},
        BadTune{"TieToOtherNote", kTrack + "| C4h~ D4h |\n", "a tie must lead to the same note"},
        BadTune{"TieToRest", kTrack + "| C4h~ rh |\n", "a tie must lead to the same note"},
        BadTune{"TiedChord", kTrack + "| [C4 E4]h~ [C4 E4]h |\n", "only a single note can be tied"},
        BadTune{"EndsInTie", kTrack + "| C4w~ |\n", "ends inside a tie"},
        BadTune{"OpenChord", kTrack + "| [C4 E4 w |\n", "a chord must close with ]"},
        BadTune{"EmptyChord", kTrack + "| []w |\n", "an empty chord"},
        BadTune{"UnequalTracks", kTrack + "C4w\ntrack b program 2\nC4h\n", "track b lasts 2 quarter notes, track a 4"},
        BadTune{"EmptyTrack", kTrack + "track b program 2\n| C4w |\n", "track a has no notes"},
        BadTune{"NoTrack", kHeader, "the tune has no track"},
        BadTune{"MusicFirst", "| C4w |\n", "line 1: music before the first track line"},
        BadTune{"HeaderLate", kTrack + "| C4w |\ntempo 90\n", "\"tempo\" belongs before the first track"},
        BadTune{"NoProgram", kHeader + "track a\n| C4w |\n", "track a needs a program"},
        BadTune{"ProgramZero", kHeader + "track a program 0\n", "program must be a number from 1 to 128, not \"0\""},
        BadTune{"UnknownSetting", kHeader + "track a program 1 loud 3\n", "unknown track setting \"loud\""},
        BadTune{"SettingWithoutValue", kHeader + "track a program\n", "a track line reads"},
        BadTune{"SameName", kTrack + "| C4w |\ntrack a program 2\n", "a second track named a"},
        BadTune{"SameChannel", kHeader + "track a program 1 channel 2\n| C4w |\ntrack b program 1 channel 2\n", "tracks a and b share a channel"},
        BadTune{"BadMeter", "meter 3/5\n", "the meter's note must be 1, 2, 4, 8 or 16"},
        BadTune{"MeterWithoutSlash", "meter 3\n", "meter is written like 3/4"},
        BadTune{"TempoText", "tempo fast\n", "tempo must be a number from 20 to 300"},
        BadTune{"UnknownKey", "key H\n", "unknown key \"H\""},
        BadTune{"TooManyDots", kTrack + "| C4t.... |\n", "too many dots"},
        BadTune{"NonAsciiTitle", "title Frère Jacques\n", "title must be plain ASCII"},
        BadTune{"RepeatZero", "repeat 0\n", "repeat must be a number from 1 to 16"}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (const int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

TEST(SmfWriter, WritesHeaderTempoTrackAndNotesWithRunningStatusOnlyBetweenChannelEvents) {
    const auto bytes = WriteSmf(ReadTune(
        "title Hi\ntempo 120\nmeter 2/4\nkey D\n"
        "track a program 2 volume 90 pan -4 reverb 10 gate 100 velocity 80\n| C4q D4 |\n"));
    const auto expected = Bytes({
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0,
        'M', 'T', 'r', 'k', 0, 0, 0, 32,
        0, 0xFF, 0x03, 2, 'H', 'i',
        0, 0xFF, 0x58, 4, 2, 2, 24, 8,
        0, 0xFF, 0x59, 2, 2, 0,
        0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,  // 500000 microseconds a quarter
        0x87, 0x40, 0xFF, 0x2F, 0,           // end after 960 ticks
        'M', 'T', 'r', 'k', 0, 0, 0, 40,
        0, 0xFF, 0x03, 1, 'a',
        0, 0xC0, 1,                           // the status is written after a meta event
        0, 0xB0, 7, 90, 0, 10, 60, 0, 91, 10,  // then it runs
        0, 0x90, 60, 80,
        0x83, 0x60, 0x80, 60, 64,             // 480 ticks later
        0, 0x90, 62, 80,
        0x83, 0x60, 0x80, 62, 64,
        0, 0xFF, 0x2F, 0,
    });
    EXPECT_EQ(bytes, expected);
}

struct Delta {
    const char* rests;
    std::vector<std::uint8_t> encoded;
};

class DeltaTest : public ::testing::TestWithParam<Delta> {};

// A long rest before the only note shows the variable-length numbers at their byte boundaries.
TEST_P(DeltaTest, EncodesTheWaitBeforeANote) {
    const auto bytes = WriteSmf(ReadTune(std::string("title t\ntrack a program 1\n") +
                                         GetParam().rests + " C4t\n"));
    // The instrument track's fixed opening: name, program, volume, pan, reverb.
    const std::vector<std::uint8_t> opening = Bytes({0, 0xFF, 0x03, 1, 'a', 0, 0xC0, 0, 0, 0xB0, 7, 100, 0, 10, 64, 0, 91, 40});
    const auto start = std::search(bytes.begin(), bytes.end(), opening.begin(), opening.end());
    ASSERT_NE(start, bytes.end());
    auto at = start + static_cast<std::ptrdiff_t>(opening.size());
    const std::vector<std::uint8_t> delta(at, at + static_cast<std::ptrdiff_t>(GetParam().encoded.size()));
    EXPECT_EQ(delta, GetParam().encoded);
    EXPECT_EQ(*(at + static_cast<std::ptrdiff_t>(GetParam().encoded.size())), 0x90);
}

std::string Rests(int thirtySeconds) {
    std::string out;
    for (int i = 0; i < thirtySeconds; ++i) out += "rt ";
    return out;
}

// A 32nd note is 60 ticks.
INSTANTIATE_TEST_SUITE_P(Lengths, DeltaTest,
                         ::testing::Values(Delta{"", Bytes({0x00})},
                                           Delta{"rt rt", Bytes({0x78})},                 // 120
                                           Delta{"rt rt rt", Bytes({0x81, 0x34})},        // 180
                                           Delta{"rt rt rt rt rt rt rt rt", Bytes({0x83, 0x60})}),  // 480
                         [](const auto& info) { return "Rest" + std::to_string(info.index); });

TEST(SmfWriter, LongRestsCrossTheTwoByteBoundary) {
    const auto bytes = WriteSmf(ReadTune("title t\ntrack a program 1\n" + Rests(274) + "C4t\n"));
    // 274 x 60 = 16440 ticks = 0x4038: three bytes.
    const auto encoded = Bytes({0x81, 0x80, 0x38, 0x90});
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), encoded.begin(), encoded.end()), bytes.end());
}

}  // namespace
