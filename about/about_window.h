#pragma once
// The about window: a banner, the description of the program, a return button and background
// music. The music waits for the second tick of the start timer, relayed through the hidden
// label `backmid`, and a 2-second poll starts it again whenever it has stopped. The program only
// needs about.h; this declaration is for the module itself and its tests, which fire the timers'
// ticks themselves.
#include <QLabel>
#include <cstdint>

#include "shell/toolkit/controls.h"
#include "shell/window.h"
#include "sound/music.h"

namespace kiwaro::about {

// The tune the window plays: the program's "MID" resource of this id.
inline constexpr std::int16_t kAboutTuneId = 101;

class About : public shell::Window {
public:
    About();
    ~About() override;

    void Load() override;
    void Unload() override;

    void StartTick();    // each tick of the start timer
    void RelayChange();  // each change of backmid's caption
    void StartMusic();
    void PollMusic();  // each tick of the music poll
    void Return();     // the return button

    QLabel& banner() { return *banner_; }
    shell::Label& description() { return *description_; }
    shell::Label& maker() { return *maker_; }
    shell::Label& notice() { return *notice_; }
    shell::Button& returnButton() { return *returnButton_; }
    shell::Label& backmid() { return *backmid_; }
    shell::Timer& musicPoll() { return musicPoll_; }
    shell::Timer& startTimer() { return startTimer_; }
    std::int16_t StartTicks() const { return startTicks_; }
    const sound::MusicPlayer& Music() const { return music_; }

private:
    QLabel* banner_;
    shell::Label* description_;
    shell::Label* maker_;
    shell::Label* notice_;
    shell::Button* returnButton_;
    shell::Label* backmid_;
    // Both run from the moment the window is created, just before its load handler.
    shell::Timer musicPoll_{2000, true};
    shell::Timer startTimer_{1000, true};

    std::int16_t startTicks_ = 0;
    sound::MusicPlayer music_;
};

}  // namespace kiwaro::about
