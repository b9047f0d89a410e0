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

    void StartTick();    // each tick of Timer2
    void RelayChange();  // each change of backmid's caption
    void StartMusic();
    void PollMusic();  // each tick of Timer1
    void Return();     // Command1

    QLabel& Image1() { return *Image1_; }
    shell::Label& Label7() { return *Label7_; }
    shell::Label& Label1() { return *Label1_; }
    shell::Label& Label6() { return *Label6_; }
    shell::Button& Command1() { return *Command1_; }
    shell::Label& backmid() { return *backmid_; }
    shell::Timer& Timer1() { return Timer1_; }
    shell::Timer& Timer2() { return Timer2_; }
    std::int16_t StartTicks() const { return StartTicks_; }
    const sound::MusicPlayer& Music() const { return music_; }

private:
    QLabel* Image1_;
    shell::Label* Label7_;
    shell::Label* Label1_;
    shell::Label* Label6_;
    shell::Button* Command1_;
    shell::Label* backmid_;
    // Both run from the moment the window is created, just before its load handler.
    shell::Timer Timer1_{2000, true};
    shell::Timer Timer2_{1000, true};

    std::int16_t StartTicks_ = 0;
    sound::MusicPlayer music_;
};

}  // namespace kiwaro::about
