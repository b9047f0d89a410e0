#pragma once
// The tune notation: a readable text form of a short piece for a few General MIDI instruments.
// The format is described at the top of notation.cpp; the files are content/tunes/*.tune.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kiwaro::tunes {

inline constexpr int kTicksPerQuarter = 480;

struct Note {
    int start = 0;     // ticks from the beginning of the tune
    int sounding = 0;  // ticks the key is held (the written length less the articulation gap)
    int key = 60;      // MIDI key, middle C = 60
    int velocity = 90;
};

struct Track {
    std::string name;
    int channel = 0;  // 0-based; 9 is the percussion channel
    int program = 0;  // 0-based General MIDI program
    int volume = 100;
    int pan = 64;
    int reverb = 40;
    std::vector<Note> notes;  // in order of start
};

struct Tune {
    std::string title;
    std::string credit;
    int tempo = 120;  // quarter notes a minute
    int meterTop = 4;
    int meterBottom = 4;
    int keySharps = 0;  // negative for flats
    bool minor = false;
    int length = 0;  // ticks, repeats included
    std::vector<Track> tracks;
};

// A mistake in a tune file; what() reads "line N: ...".
class NotationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Tune ReadTune(std::string_view text);

}  // namespace kiwaro::tunes
