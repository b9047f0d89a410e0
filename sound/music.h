#pragma once
// The background music of one window: a "MID" tune written to the hidden file "temp.mid" in the
// application folder and played through MCI string commands that name that file. The window
// polls the mode and restarts the tune when it has stopped.
#include <cstdint>
#include <string>
#include <string_view>

namespace kiwaro::sound {

class MusicPlayer {
public:
    // Writes the program's "MID" resource `id` to the music file and makes the file hidden (when
    // the folder's list of hidden files can be updated; when it cannot, the file just shows).
    // Throws Failure when no music file exists afterwards; a failed write alone is not reported.
    void PrepareMusicFile(std::int16_t id);
    // Sets the music path, then closes, opens and plays the music file from its beginning.
    void RestartMusic();
    void ResumeMusic();  // from where it was paused
    void PauseMusic();
    void CloseMusic();
    // Asks for the play mode; the answer lands in ModeReply (left as it was when the query fails).
    void QueryMusicMode();

    // The stopped test of the poll: the reply begins with "stopped".
    bool ModeReplySaysStopped() const;

    const std::string& MusicPath() const { return musicPath_; }
    std::string_view ModeReply() const { return {modeReply_, sizeof modeReply_}; }

private:
    void Send(std::string_view word, std::string_view after = {}, char* reply = nullptr, std::uint32_t length = 0);

    std::string musicPath_;      // empty until the first restart
    char modeReply_[255] = {};   // never cleared: each query writes over what the last one left
};

}  // namespace kiwaro::sound
