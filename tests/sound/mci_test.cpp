/*
 * Tests the MCI-style string commands against real tune files in a temporary folder, with
 * VirtualTime's Advance moving time in frames and returning what sounded. The Mci fixture writes
 * the short and long tunes in SetUp and records every successful open so TearDown can close it. It
 * reads the device state through the status mode command. Further tests cover error codes with
 * untouched reply buffers, the case and spacing of command words, the sound font setting, and
 * ParseCommand on its own.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "platform/mci/command.h"
#include "platform/mci/mci.h"
#include "tests/sound/fixtures.h"
#include "tests/sound/virtual_time.h"
#include "tests/support/temp_app_folder.h"

namespace kiwaro::mci {
namespace {

// The short tune lasts one second, 44100 frames; the long one lasts four seconds.
constexpr std::size_t kShortFrames = 44100;  // the short tune's last event
constexpr std::size_t kLongFrames = 4 * 44100;

class Mci : public testing::VirtualTime {
protected:
    void SetUp() override {
        VirtualTime::SetUp();
        shortTune_ = (folder_ / "a tune.mid").string();
        longTune_ = (folder_ / "long.MID").string();
        testing::WriteBytes(shortTune_, testing::AsString(testing::ShortTune()));
        testing::WriteBytes(longTune_, testing::AsString(testing::LongTune()));
    }
    void TearDown() override {
        // Closes every tune a test left open, so the next test's opens find no device in use.
        for (const std::string& name : opened_) SendString("close \"" + name + "\"", nullptr, 0);
        VirtualTime::TearDown();
    }
    std::uint32_t Open(const std::string& file) {
        const std::uint32_t result = Send("open \"" + file + "\"");
        // Only successful opens are recorded, so TearDown never closes a device that did not open.
        if (result == 0) opened_.push_back(file);
        return result;
    }
    static std::uint32_t Send(const std::string& command) { return SendString(command, nullptr, 0); }
    static std::string Mode(const std::string& file) {
        char reply[64];
        std::memset(reply, '#', sizeof reply);
        const std::uint32_t result = SendString("status \"" + file + "\" mode", reply, sizeof reply);
        // A failed status comes back as "error" plus the code, so a failed comparison shows which
        // error occurred.
        return result == 0 ? std::string(reply) : "error " + std::to_string(result);
    }

    // Expects the tune to play on for `frames` frames, sounding, and to stop right then.
    void ExpectPlaysToTheEndIn(const std::string& file, std::size_t frames) {
        EXPECT_EQ(Mode(file), "playing");
        // Plays frames - 1 frames and checks the tune is still playing and sounding; the one frame
        // after that must stop it, so the end falls exactly on the given count.
        EXPECT_GT(testing::Peak(Advance(frames - 1)), 0.01f);
        EXPECT_EQ(Mode(file), "playing");
        Advance(1);
        EXPECT_EQ(Mode(file), "stopped");
    }

    testing::TempAppFolder folder_;
    std::string shortTune_, longTune_;
    std::vector<std::string> opened_;
};

TEST_F(Mci, ModeGoesFromPlayingToStoppedAtTheLastEventAndSoundsMeanwhile) {
    ASSERT_EQ(Open(shortTune_), 0u);
    // A freshly opened tune stays stopped until it is played.
    EXPECT_EQ(Mode(shortTune_), "stopped");
    // Command words are case-insensitive, so Play works like play.
    EXPECT_EQ(Send("Play \"" + shortTune_ + "\""), 0u);
    ExpectPlaysToTheEndIn(shortTune_, kShortFrames);
    // At the end a play has nothing left to play.
    EXPECT_EQ(Send("play \"" + shortTune_ + "\""), 0u);
    EXPECT_EQ(Mode(shortTune_), "stopped");
}

TEST_F(Mci, PauseHoldsThePositionAndPlayContinuesFromIt) {
    ASSERT_EQ(Open(longTune_), 0u);
    Send("PLAY \"" + longTune_ + "\"");
    Advance(kLongFrames / 4);
    EXPECT_EQ(Send("pause \"" + longTune_ + "\""), 0u);
    EXPECT_EQ(Mode(longTune_), "paused");
    // Six seconds is more than the four-second tune, so had the paused tune kept running it would
    // have ended; instead it stays silent and paused.
    const auto paused = Advance(6 * 44100);  // longer than the whole tune
    EXPECT_EQ(testing::Peak(paused), 0.0f);
    EXPECT_EQ(Mode(longTune_), "paused");
    Send("play \"" + longTune_ + "\"");
    // Play resumes at the quarter mark, so three quarters of the frames remain: 176400 * 3 / 4 =
    // 132300.
    ExpectPlaysToTheEndIn(longTune_, kLongFrames * 3 / 4);
}

TEST_F(Mci, CloseOpenPlayStartsAgainFromTheBeginning) {
    ASSERT_EQ(Open(shortTune_), 0u);
    Send("play \"" + shortTune_ + "\"");
    // Running ten frames past the end makes sure the tune has stopped before closing.
    Advance(kShortFrames + 10);
    ASSERT_EQ(Mode(shortTune_), "stopped");
    EXPECT_EQ(Send("Close \"" + shortTune_ + "\""), 0u);
    ASSERT_EQ(Open(shortTune_), 0u);
    Send("Play \"" + shortTune_ + "\"");
    ExpectPlaysToTheEndIn(shortTune_, kShortFrames);
    EXPECT_EQ(Send("Close \"" + shortTune_ + "\""), 0u);
    // After close the name is no longer known, so status fails.
    EXPECT_EQ(Mode(shortTune_), "error 263");
}

TEST_F(Mci, ClosingAPlayingTuneSilencesIt) {
    ASSERT_EQ(Open(longTune_), 0u);
    Send("play \"" + longTune_ + "\"");
    // Half a second of sound comes first, so the silence that follows shows the close's effect.
    EXPECT_GT(testing::Peak(Advance(22050)), 0.01f);
    Send("close \"" + longTune_ + "\"");
    EXPECT_EQ(testing::Peak(Advance(1000)), 0.0f);
}

TEST_F(Mci, FailedCommandsReturnTheirCodeAndLeaveTheReplyAsItWas) {
    const std::string damaged = (folder_ / "damaged.mid").string();
    const char cut[] = "MThd\0\0\0\6\0\1\0\2\1\340MTrk\0\0\0\77";  // a track longer than the file
    testing::WriteBytes(damaged, std::string(cut, sizeof cut - 1));
    // The same wave image is written twice: under a .wav name the open fails on the extension,
    // under a .mid name on the contents.
    const std::string notMidi = (folder_ / "voice.wav").string();
    testing::WriteBytes(notMidi, testing::AsString(testing::WaveImage(testing::kVoiceA)));
    const std::string renamed = (folder_ / "voice.mid").string();
    testing::WriteBytes(renamed, testing::AsString(testing::WaveImage(testing::kVoiceA)));
    ASSERT_EQ(Open(longTune_), 0u);
    // Each command is paired with its expected code. The long tune stays open throughout, so
    // opening it again gives kDeviceOpen and opening the short one gives kSequencerInUse.
    const std::pair<std::string, std::uint32_t> cases[] = {
        {"", kMissingCommandString},
        {"   ", kMissingCommandString},
        {"status", kMissingDeviceName},
        {"status \"" + shortTune_ + "\" mode", kInvalidDeviceName},  // never opened
        {"Close \"\"", kInvalidDeviceName},
        {"play \"\"", kInvalidDeviceName},
        {"status \"\" mode", kInvalidDeviceName},
        {"play \"" + shortTune_, kNoClosingQuote},
        {"rewind \"" + longTune_ + "\"", kUnrecognizedCommand},
        {"status \"" + longTune_ + "\"", kMissingParameter},
        {"status \"" + longTune_ + "\" length", kUnrecognizedKeyword},
        {"play \"" + longTune_ + "\" wait", kUnrecognizedKeyword},
        {"open \"" + longTune_ + "\"", kDeviceOpen},
        {"open \"" + shortTune_ + "\"", kSequencerInUse},
        {"open \"" + (folder_ / "missing.mid").string() + "\"", kFileNotFound},
        {"open \"" + notMidi + "\"", kExtensionNotFound},
        {"open \"" + renamed + "\"", kInvalidFile},
        {"open \"" + damaged + "\"", kInvalidFile},
    };
    for (const auto& [command, code] : cases) {
        char reply[255];
        std::memset(reply, 0, sizeof reply);
        // The reply starts as "stopped", so any write by a failing command would show in the check
        // below.
        std::memcpy(reply, "stopped", 8);
        EXPECT_EQ(SendString(command, reply, sizeof reply), code) << command;
        EXPECT_STREQ(reply, "stopped") << command;
    }
    // A reply buffer too small for the word: an error, the buffer untouched.
    char small[7] = {'a', 'b', 'c', 'd', 'e', 'f', 0};
    // "playing" needs eight bytes with its terminator, one more than small holds.
    EXPECT_EQ(SendString("status \"" + longTune_ + "\" mode", small, sizeof small), kParamOverflow);
    EXPECT_STREQ(small, "abcdef");
    // A null buffer of size zero also counts as too small.
    EXPECT_EQ(SendString("status \"" + longTune_ + "\" mode", nullptr, 0), kParamOverflow);
}

TEST_F(Mci, CommandWordsInAnyCaseAndTheDeviceByItsExactPath) {
    ASSERT_EQ(Open(shortTune_), 0u);
    // Extra spaces around words and names are ignored.
    EXPECT_EQ(SendString("  pLaY   \"" + shortTune_ + "\"  ", nullptr, 0), 0u);
    char reply[16] = {};
    EXPECT_EQ(SendString("STATUS \"" + shortTune_ + "\" MODE", reply, sizeof reply), 0u);
    EXPECT_STREQ(reply, "playing");
    std::string otherCase = shortTune_;
    // Only the case of the extension differs, and devices are matched by exact path, so this name
    // was never opened.
    otherCase.replace(otherCase.size() - 4, 4, ".MID");
    EXPECT_EQ(Mode(otherCase), "error 263");
}

TEST_F(Mci, WithoutASoundFontOpenFails) {
    ::setenv("KIWARO_SOUNDFONT", (folder_ / "none.sf2").c_str(), 1);
    EXPECT_EQ(Open(shortTune_), kNoMidiPresent);
    ::unsetenv("KIWARO_SOUNDFONT");
    // With the variable unset, the same open succeeds.
    EXPECT_EQ(Open(shortTune_), 0u);
}

TEST(MciCommand, SplitsWordsAndQuotedNames) {
    Command c;
    // The verb and keywords come back lowercased, while the quoted device keeps its case and
    // spaces.
    EXPECT_EQ(ParseCommand("Status \"/a b/temp.mid\" Mode", c), 0u);
    EXPECT_EQ(c.verb, "status");
    EXPECT_EQ(c.device, "/a b/temp.mid");
    EXPECT_EQ(c.words, std::vector<std::string>{"mode"});
    EXPECT_EQ(ParseCommand("close \"\"", c), 0u);
    EXPECT_EQ(c.device, "");
    // Tabs separate words like spaces do, and an unquoted device name ends at whitespace.
    EXPECT_EQ(ParseCommand("\tplay\tbare.mid  ", c), 0u);
    EXPECT_EQ(c.device, "bare.mid");
    EXPECT_EQ(ParseCommand("open \"x", c), kNoClosingQuote);
}

}  // namespace
}  // namespace kiwaro::mci
