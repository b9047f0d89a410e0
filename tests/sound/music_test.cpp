/*
 * Tests MusicPlayer on VirtualTime's null output, where playback moves only when a test advances
 * frames, so the "playing", "paused" and "stopped" replies can be checked at exact frame counts.
 * Each test works in a temporary application folder. PrepareMusicFile writes temp.mid there, and
 * RestartMusic opens that file and records its path. QueryMusicMode writes into a 255-byte reply,
 * and ModeReplySaysStopped reads that reply. Tests that point the application folder elsewhere set
 * it back to folder_ before they end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "child/child.h"
#include "platform/failure/failure.h"
#include "platform/fileattr/fileattr.h"
#include "platform/resources/resources.h"
#include "sound/music.h"
#include "tests/sound/fixtures.h"
#include "tests/sound/virtual_time.h"
#include "tests/support/temp_app_folder.h"

namespace kiwaro::sound {
namespace {

namespace fs = std::filesystem;

class Music : public testing::VirtualTime {
protected:
    // Closes the music while the null output is still installed, because the base TearDown removes
    // that output.
    void TearDown() override {
        player_.CloseMusic();
        VirtualTime::TearDown();
    }
    // The reply up to its first NUL.
    std::string Reply() const { return std::string(player_.ModeReply().data()); }
    // Converts seconds to frames at the mixer rate of 44100 and truncates, so 1.5 s gives 66150
    // frames.
    std::size_t Frames(double seconds) const { return static_cast<std::size_t>(seconds * 44100); }

    testing::TempAppFolder folder_;
    // Declared after folder_, so the player is built after the temporary folder exists and is
    // destroyed before the folder goes.
    MusicPlayer player_;
};

TEST_F(Music, StartsWithNoPathAndAReplyOfNuls) {
    EXPECT_EQ(player_.MusicPath(), "");
    // Before any file is opened, the reply is 255 NULs and the path is empty.
    EXPECT_EQ(player_.ModeReply(), std::string(255, '\0'));
    player_.CloseMusic();  // "Close" with an empty name: rejected, nothing thrown or shown
    player_.QueryMusicMode();
    EXPECT_EQ(player_.ModeReply(), std::string(255, '\0'));
    // An all-NUL reply does not count as stopped.
    EXPECT_FALSE(player_.ModeReplySaysStopped());
}

TEST_F(Music, RestartPlaysTheFileToItsEndAndThePollSeesStopped) {
    player_.PrepareMusicFile(testing::kShortTuneId);
    player_.RestartMusic();
    // The path recorded by RestartMusic lies in the application folder, which here is folder_.
    EXPECT_EQ(player_.MusicPath(), (folder_.path() / "temp.mid").string());
    player_.QueryMusicMode();
    EXPECT_EQ(Reply(), "playing");
    // The reply keeps its full 255 bytes; Reply() cuts it at the first NUL.
    EXPECT_EQ(player_.ModeReply().size(), 255u);
    // Advancing by exactly the tune's length in frames brings it to its end.
    output_->Advance(Frames(testing::kShortTuneSeconds));
    player_.QueryMusicMode();
    EXPECT_TRUE(player_.ModeReplySaysStopped());
    player_.RestartMusic();  // what the poll does: from the beginning again
    player_.QueryMusicMode();
    EXPECT_EQ(Reply(), "playing");
    // One frame short of the tune's length it must still be playing, which shows that the restart
    // began again at frame 0.
    output_->Advance(Frames(testing::kShortTuneSeconds) - 1);
    player_.QueryMusicMode();
    EXPECT_EQ(Reply(), "playing");
}

TEST_F(Music, PauseAndResumeContinueWhereTheTunePaused) {
    player_.PrepareMusicFile(testing::kLongTuneId);
    player_.RestartMusic();
    output_->Advance(Frames(1.0));
    player_.PauseMusic();
    player_.QueryMusicMode();
    EXPECT_EQ(Reply(), "paused");
    // The reply is written over, never cleared: "playing" leaves its last letter behind "paused".
    EXPECT_EQ(player_.ModeReply().substr(0, 8), std::string("paused\0\0", 8));
    // Five paused seconds pass with a silent mix, and they do not count towards the tune's length.
    EXPECT_EQ(testing::Peak(Advance(Frames(5.0))), 0.0f);
    player_.ResumeMusic();
    // One second played before the pause, so kLongTuneSeconds - 1 are left. Stopping one frame
    // short keeps it playing, and the single frame below ends it.
    output_->Advance(Frames(testing::kLongTuneSeconds - 1.0) - 1);
    player_.QueryMusicMode();
    EXPECT_EQ(Reply(), "playing");
    output_->Advance(1);
    player_.QueryMusicMode();
    EXPECT_EQ(Reply(), "stopped");
}

TEST_F(Music, AFailedQueryLeavesTheLastReply) {
    player_.PrepareMusicFile(testing::kShortTuneId);
    player_.RestartMusic();
    output_->Advance(Frames(2.0));
    player_.QueryMusicMode();
    // The tune must already have stopped, so the failed query below can be told apart from a fresh
    // stopped reply.
    ASSERT_TRUE(player_.ModeReplySaysStopped());
    player_.CloseMusic();
    player_.QueryMusicMode();  // the device is closed: the query fails
    EXPECT_TRUE(player_.ModeReplySaysStopped());
}

TEST_F(Music, WorksInAFolderWhosePathHoldsSpaces) {
    // Two path components that each hold a space.
    const fs::path spaced = folder_.path() / "My Kids" / "Kiwaro 1";
    fs::create_directories(spaced);
    child::OverrideApplicationFolder(spaced);
    player_.PrepareMusicFile(testing::kShortTuneId);
    player_.RestartMusic();
    EXPECT_EQ(player_.MusicPath(), (spaced / "temp.mid").string());
    player_.QueryMusicMode();
    EXPECT_EQ(Reply(), "playing");
    child::OverrideApplicationFolder(folder_.path());
}

TEST_F(Music, PrepareRewritesAHiddenFileInFull) {
    const fs::path file = folder_.path() / "temp.mid";
    player_.PrepareMusicFile(testing::kLongTuneId);
    EXPECT_TRUE(fileattr::IsHidden(file));
    // The bytes must equal the short tune exactly, so no tail of the longer file may survive the
    // rewrite.
    player_.PrepareMusicFile(testing::kShortTuneId);  // shorter, over the hidden longer one
    EXPECT_EQ(testing::ReadBytes(file), testing::AsString(testing::ShortTune()));
    EXPECT_TRUE(fileattr::IsHidden(file));
    EXPECT_EQ(player_.MusicPath(), "");  // preparing does not touch the path
}

// The folder's list of hidden files as the desktop reads it: a name a line.
TEST_F(Music, PrepareHidesTheFileOnALineOfItsOwn) {
    const fs::path file = folder_.path() / "temp.mid";
    const fs::path list = folder_.path() / ".hidden";
    struct Case {
        const char* before;
        const char* after;
    };
    // Each case gives the list's contents before PrepareMusicFile and the contents expected after
    // it.
    const Case cases[] = {
        {"notes.txt", "notes.txt\ntemp.mid\n"},  // written by hand, no line break at the end
        {"notes.txt\n", "notes.txt\ntemp.mid\n"},
        {"", "temp.mid\n"},
        {"notes.txt\ntemp.mid", "notes.txt\ntemp.mid"},  // already listed: left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        testing::WriteBytes(list, c.before);
        player_.PrepareMusicFile(testing::kShortTuneId);
        EXPECT_EQ(testing::ReadBytes(list), c.after);
        EXPECT_TRUE(fileattr::IsHidden(file));
        // notes.txt must count as hidden whenever the list names it; with an empty list that file
        // does not exist, and the check is skipped.
        EXPECT_TRUE(fileattr::IsHidden(folder_.path() / "notes.txt") || std::string(c.before).empty());
    }
}

// Hiding is a tidiness: a list that cannot be written leaves the music file showing, no failure.
TEST_F(Music, AListThatCannotBeWrittenIsNoFailure) {
    const fs::path file = folder_.path() / "temp.mid";
    // A directory named .hidden cannot be written as a file.
    fs::create_directory(folder_.path() / ".hidden");
    EXPECT_NO_THROW(player_.PrepareMusicFile(testing::kShortTuneId));
    EXPECT_EQ(testing::ReadBytes(file), testing::AsString(testing::ShortTune()));
    EXPECT_FALSE(fileattr::IsHidden(file));
}

TEST_F(Music, PrepareFailsOnlyWhenNoMusicFileIsLeft) {
    const fs::path file = folder_.path() / "temp.mid";
    // With no file left from before, an id that PrepareMusicFile cannot use is a Failure, and
    // nothing is written.
    EXPECT_THROW(player_.PrepareMusicFile(999), Failure);
    EXPECT_FALSE(fs::exists(file));
    player_.PrepareMusicFile(testing::kShortTuneId);
    EXPECT_NO_THROW(player_.PrepareMusicFile(999));  // the earlier file is still there
    EXPECT_EQ(testing::ReadBytes(file), testing::AsString(testing::ShortTune()));
    // A folder that does not exist, so the file can be neither written nor found.
    child::OverrideApplicationFolder(folder_.path() / "gone");
    EXPECT_THROW(player_.PrepareMusicFile(testing::kShortTuneId), Failure);
    child::OverrideApplicationFolder(folder_.path());
}

TEST_F(Music, ADamagedMusicFileLeavesTheWindowSilent) {
    // The file starts like a tune but the rest is not one, and no PrepareMusicFile call comes
    // first.
    testing::WriteBytes(folder_.path() / "temp.mid", "MThd this is no tune");
    player_.RestartMusic();
    player_.QueryMusicMode();
    // Opening fails, so the reply stays all NUL and the mix stays silent.
    EXPECT_EQ(player_.ModeReply(), std::string(255, '\0'));
    EXPECT_EQ(testing::Peak(Advance(4410)), 0.0f);
}

}  // namespace
}  // namespace kiwaro::sound
