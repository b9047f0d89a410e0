#pragma once
// Sound fixtures made in code: tones as RIFF WAVE images and short tunes as MIDI files. The sound
// tests and the sound benchmark embed the ones below as resources (see make_fixtures.cpp).
#include <cstddef>
#include <string>
#include <vector>

namespace kiwaro::testing {

struct ToneSpec {
    const char* type;  // resource type and id it is embedded as
    int id;
    int rate;
    int channels;
    int bits;
    double seconds;
    double hz;
    int amplitude;  // of a 16-bit sample; 8-bit samples take the top byte
};

// 44100 Hz voices: the mixer passes their samples through unchanged.
inline constexpr ToneSpec kVoiceA{"MAIN", 101, 44100, 1, 16, 0.5, 440.0, 8000};
inline constexpr ToneSpec kVoiceB{"MAIN", 102, 44100, 1, 16, 0.5, 660.0, 12000};
// The program's voice format: 16 kHz mono 16-bit.
inline constexpr ToneSpec kVoiceSlow{"SZ", 101, 16000, 1, 16, 1.5, 500.0, 10000};
inline constexpr ToneSpec kVoices[] = {kVoiceA, kVoiceB, kVoiceSlow};

// Interleaved sample values of the tone.
std::vector<int> ToneSamples(const ToneSpec& tone);
// A PCM RIFF WAVE image of interleaved `samples` (16-bit values; 8-bit stores them shifted).
std::vector<std::byte> WaveImage(int rate, int channels, int bits, const std::vector<int>& samples);
std::vector<std::byte> WaveImage(const ToneSpec& tone);

struct Note {
    int startTick;
    int lengthTicks;
    int key;
};
// A format 1 MIDI file: a tempo track and one piano track playing `notes`.
std::vector<std::byte> TuneImage(const std::vector<Note>& notes, int ticksPerQuarter = 480, int tempo = 500000);

// "MID" 101: one second (two quarter notes at 120 a minute). "MID" 102: four seconds.
inline constexpr int kShortTuneId = 101;
inline constexpr int kLongTuneId = 102;
inline constexpr double kShortTuneSeconds = 1.0;
inline constexpr double kLongTuneSeconds = 4.0;
std::vector<std::byte> ShortTune();
std::vector<std::byte> LongTune();

std::string AsString(const std::vector<std::byte>& bytes);

}  // namespace kiwaro::testing
