#include "sound/music.h"

#include "child/child.h"
#include "platform/fileattr/fileattr.h"
#include "platform/mci/mci.h"

namespace kiwaro::sound {
namespace {

std::filesystem::path MusicFile() { return child::ApplicationFolder() / "temp.mid"; }

}  // namespace

void MusicPlayer::PrepareMusicFile(std::int16_t id) {
    const auto file = MusicFile();
    // Written again at every use: no need to wait for the disk.
    child::WriteResourceToFile(id, "MID", file, text::Durability::kScratch);  // a failed write shows up as a missing file below
    // Hiding only tidies the folder's view: a list that cannot be updated stops no window.
    fileattr::SetHidden(file);
}

void MusicPlayer::RestartMusic() {
    musicPath_ = MusicFile().string();
    Send("Close ");
    Send("Open ");
    Send("Play ");
}

void MusicPlayer::ResumeMusic() { Send("play "); }

void MusicPlayer::PauseMusic() { Send("pause "); }

void MusicPlayer::CloseMusic() { Send("Close "); }

void MusicPlayer::QueryMusicMode() { Send("Status ", " Mode", modeReply_, sizeof modeReply_); }

bool MusicPlayer::ModeReplySaysStopped() const { return ModeReply().substr(0, 7) == "stopped"; }

void MusicPlayer::Send(std::string_view word, std::string_view after, char* reply, std::uint32_t length) {
    std::string command(word);
    command += '"';
    command += musicPath_;
    command += '"';
    command += after;
    mci::SendString(command, reply, length);  // the result is not looked at: music never reports
}

}  // namespace kiwaro::sound
