// The tune notation, one file a tune:
//
//   # a comment runs from '#' at the start of a word to the end of the line
//   title  Twinkle, Twinkle, Little Star
//   credit French folk melody, first printed 1761; public domain
//   tempo  100            quarter notes a minute
//   meter  4/4
//   key    C              or G, Bb, F#, Am, Em ... (written to the file; notes carry their own
//                         accidentals)
//   pickup e              optional: the opening bar is this long
//   repeat 2              optional: the whole piece is played this many times
//
//   track melody program 10 velocity 100 pan -20
//   | C4q C4 G4 G4 | A4 A4 G4h |
//
// A track line starts an instrument: program is the General MIDI number counted from 1 (1 is the
// Acoustic Grand Piano); channel counts from 1 too and defaults to the next free one (channel 10,
// the percussion channel, only when asked for); velocity, volume (0-127), pan (-64..63), reverb
// (0-127) and gate (50-100: how much of each written length sounds) are optional.
// The lines after it are its music:
//   C4 D#4 Bb3     a note: letter, optional # or b, octave (middle C is C4)
//   r              a rest
//   [C3 E3 G3]     a chord
//   w h q e s t    whole, half, quarter, eighth, sixteenth, thirty-second, right after the note;
//                  each '.' after it adds half the value before; a note without a length keeps
//                  the length of the note before it (the first note of a track: q)
//   ~              after a note: tied to the next note, which must be the same single pitch
//   |              a bar line: the bar before it must fill the meter exactly
// Every track must last as long as the others.
#include "content/tunes/notation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace kiwaro::tunes {
namespace {

[[noreturn]] void Fail(int line, const std::string& message) {
    throw NotationError("line " + std::to_string(line) + ": " + message);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::string_view StripComment(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || IsBlank(line[i - 1]))) {
            return line.substr(0, i);
        }
    }
    return line;
}

int Number(int line, std::string_view word, int low, int high, std::string_view what) {
    int value = 0;
    const auto* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    if (ec != std::errc() || ptr != end || value < low || value > high) {
        Fail(line, std::string(what) + " must be a number from " + std::to_string(low) + " to " +
                       std::to_string(high) + ", not \"" + std::string(word) + "\"");
    }
    return value;
}

std::string QuarterNotes(int ticks) {
    std::ostringstream s;
    s << static_cast<double>(ticks) / kTicksPerQuarter << " quarter notes";
    return s.str();
}

// Reads a length ("q", "e.", "h..") at text[at]; returns ticks, or nothing when no letter is there.
std::optional<int> ReadLength(int line, std::string_view text, std::size_t& at) {
    if (at >= text.size()) return std::nullopt;
    int ticks = 0;
    switch (text[at]) {
        case 'w': ticks = 4 * kTicksPerQuarter; break;
        case 'h': ticks = 2 * kTicksPerQuarter; break;
        case 'q': ticks = kTicksPerQuarter; break;
        case 'e': ticks = kTicksPerQuarter / 2; break;
        case 's': ticks = kTicksPerQuarter / 4; break;
        case 't': ticks = kTicksPerQuarter / 8; break;
        default: return std::nullopt;
    }
    ++at;
    int add = ticks;
    while (at < text.size() && text[at] == '.') {
        if (add % 2 != 0) Fail(line, "too many dots in \"" + std::string(text) + "\"");
        add /= 2;
        ticks += add;
        ++at;
    }
    return ticks;
}

// Reads a pitch ("C4", "F#3", "Bb5") at text[at]; returns the MIDI key.
int ReadPitch(int line, std::string_view text, std::size_t& at) {
    static constexpr std::array<int, 7> kSteps = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const auto bad = [&] { Fail(line, "\"" + std::string(text) + "\" is not a note"); };
    if (at >= text.size() || text[at] < 'A' || text[at] > 'G') bad();
    int key = kSteps[text[at] - 'A'];
    ++at;
    if (at < text.size() && (text[at] == '#' || text[at] == 'b')) {
        key += text[at] == '#' ? 1 : -1;
        ++at;
    }
    bool negative = false;
    if (at < text.size() && text[at] == '-') {
        negative = true;
        ++at;
    }
    if (at >= text.size() || text[at] < '0' || text[at] > '9') bad();
    const int octave = (text[at] - '0') * (negative ? -1 : 1);
    ++at;
    key += 12 * (octave + 1);
    if (key < 0 || key > 127) Fail(line, "\"" + std::string(text) + "\" is outside the MIDI keys");
    return key;
}

// Splits a line into words, keeping a chord "[C3 E3 G3]h" as one word.
std::vector<std::string_view> Words(int line, std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i == s.size()) break;
        std::size_t j = i;
        if (s[i] == '[') {
            j = s.find(']', i);
            if (j == std::string_view::npos) Fail(line, "a chord must close with ]");
        }
        while (j < s.size() && !IsBlank(s[j])) ++j;
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

int KeySharps(int line, std::string_view name, bool& minor) {
    static constexpr std::array<std::string_view, 15> kMajor = {
        "Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#"};
    static constexpr std::array<std::string_view, 15> kMinor = {
        "Abm", "Ebm", "Bbm", "Fm", "Cm", "Gm", "Dm", "Am", "Em", "Bm", "F#m", "C#m", "G#m", "D#m", "A#m"};
    for (int i = 0; i < 15; ++i) {
        if (name == kMajor[i]) {
            minor = false;
            return i - 7;
        }
        if (name == kMinor[i]) {
            minor = true;
            return i - 7;
        }
    }
    Fail(line, "unknown key \"" + std::string(name) + "\"");
}

struct TrackBuilder {
    Track track;
    int line = 0;        // where the track began
    int gate = 90;       // percent of each written length that sounds
    int velocity = 90;
    int position = 0;    // ticks
    int lastLength = kTicksPerQuarter;
    int lastBar = 0;     // position of the last bar line
    int bars = 0;        // bar lines so far
    std::optional<Note> tied;  // a note waiting for its tied continuation
    int tiedLength = 0;        // its written length so far
};

class Reader {
public:
    Tune Read(std::string_view text) {
        int line = 0;
        std::size_t at = 0;
        while (at <= text.size()) {
            const auto end = std::min(text.find('\n', at), text.size());
            ++line;
            Line(line, Trim(StripComment(text.substr(at, end - at))));
            at = end + 1;
        }
        return Finish(line);
    }

private:
    void Line(int line, std::string_view content) {
        if (content.empty()) return;
        const auto words = Words(line, content);
        const auto keyword = words.front();
        const auto rest = Trim(content.substr(keyword.size()));
        if (keyword == "track") {
            StartTrack(line, words);
            return;
        }
        if (keyword == "title" || keyword == "credit" || keyword == "tempo" || keyword == "meter" ||
            keyword == "key" || keyword == "pickup" || keyword == "repeat") {
            if (!tracks_.empty()) Fail(line, "\"" + std::string(keyword) + "\" belongs before the first track");
            Header(line, keyword, rest, words);
            return;
        }
        if (tracks_.empty()) Fail(line, "music before the first track line");
        for (const auto word : words) Music(line, tracks_.back(), word);
    }

    void Header(int line, std::string_view keyword, std::string_view rest,
                const std::vector<std::string_view>& words) {
        if (keyword == "title" || keyword == "credit") {
            if (rest.empty()) Fail(line, std::string(keyword) + " needs a text");
            // MIDI text events have no declared encoding; plain ASCII reads the same everywhere.
            if (std::any_of(rest.begin(), rest.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7E; })) {
                Fail(line, std::string(keyword) + " must be plain ASCII");
            }
            (keyword == "title" ? tune_.title : tune_.credit) = std::string(rest);
            return;
        }
        if (words.size() != 2) Fail(line, std::string(keyword) + " takes one value");
        const auto value = words[1];
        if (keyword == "tempo") {
            tune_.tempo = Number(line, value, 20, 300, "tempo");
        } else if (keyword == "meter") {
            const auto slash = value.find('/');
            if (slash == std::string_view::npos) Fail(line, "meter is written like 3/4");
            tune_.meterTop = Number(line, value.substr(0, slash), 1, 16, "the meter's beats");
            tune_.meterBottom = Number(line, value.substr(slash + 1), 1, 16, "the meter's note");
            if (std::popcount(static_cast<unsigned>(tune_.meterBottom)) != 1) {
                Fail(line, "the meter's note must be 1, 2, 4, 8 or 16");
            }
        } else if (keyword == "key") {
            tune_.keySharps = KeySharps(line, value, tune_.minor);
        } else if (keyword == "pickup") {
            std::size_t at = 0;
            const auto length = ReadLength(line, value, at);
            if (!length || at != value.size()) Fail(line, "pickup takes a length such as q or e.");
            pickup_ = *length;
        } else {
            repeat_ = Number(line, value, 1, 16, "repeat");
        }
    }

    void StartTrack(int line, const std::vector<std::string_view>& words) {
        if (words.size() < 2 || words.size() % 2 != 0) {
            Fail(line, "a track line reads: track <name> [setting value]...");
        }
        TrackBuilder b;
        b.line = line;
        b.track.name = std::string(words[1]);
        for (const auto& other : tracks_) {
            if (other.track.name == b.track.name) Fail(line, "a second track named " + b.track.name);
        }
        int channel = -1;
        bool program = false;
        for (std::size_t i = 2; i < words.size(); i += 2) {
            const auto name = words[i];
            const auto value = words[i + 1];
            if (name == "program") {
                b.track.program = Number(line, value, 1, 128, "program") - 1;
                program = true;
            } else if (name == "channel") {
                channel = Number(line, value, 1, 16, "channel") - 1;
            } else if (name == "velocity") {
                b.velocity = Number(line, value, 1, 127, "velocity");
            } else if (name == "volume") {
                b.track.volume = Number(line, value, 0, 127, "volume");
            } else if (name == "pan") {
                b.track.pan = 64 + Number(line, value, -64, 63, "pan");
            } else if (name == "reverb") {
                b.track.reverb = Number(line, value, 0, 127, "reverb");
            } else if (name == "gate") {
                b.gate = Number(line, value, 50, 100, "gate");
            } else {
                Fail(line, "unknown track setting \"" + std::string(name) + "\"");
            }
        }
        if (channel < 0) channel = NextFreeChannel(line);
        if (channel != 9 && !program) Fail(line, "track " + b.track.name + " needs a program");
        for (const auto& other : tracks_) {
            if (other.track.channel == channel) {
                Fail(line, "tracks " + other.track.name + " and " + b.track.name + " share a channel");
            }
        }
        b.track.channel = channel;
        tracks_.push_back(std::move(b));
    }

    int NextFreeChannel(int line) const {
        for (int c = 0; c < 16; ++c) {
            if (c == 9) continue;
            const bool used = std::any_of(tracks_.begin(), tracks_.end(),
                                          [c](const TrackBuilder& t) { return t.track.channel == c; });
            if (!used) return c;
        }
        Fail(line, "no channel left");
    }

    void Music(int line, TrackBuilder& b, std::string_view word) {
        if (word == "|") {
            Bar(line, b);
            return;
        }
        std::vector<int> keys;
        std::size_t at = 0;
        if (word[0] == 'r') {
            at = 1;
        } else if (word[0] == '[') {
            const auto close = word.find(']');  // Words made sure there is one
            const auto inside = word.substr(0, close);
            std::size_t p = 1;
            while (true) {
                while (p < close && IsBlank(word[p])) ++p;
                if (p == close) break;
                keys.push_back(ReadPitch(line, inside, p));
            }
            if (keys.empty()) Fail(line, "an empty chord");
            at = close + 1;
        } else {
            keys.push_back(ReadPitch(line, word, at));
        }
        const auto length = ReadLength(line, word, at);
        const int ticks = length.value_or(b.lastLength);
        b.lastLength = ticks;
        bool tie = false;
        if (at < word.size() && word[at] == '~') {
            tie = true;
            ++at;
        }
        if (at != word.size()) Fail(line, "cannot read \"" + std::string(word) + "\"");
        if (tie && keys.size() != 1) Fail(line, "only a single note can be tied: " + std::string(word));

        if (b.tied) {
            if (keys.size() != 1 || keys[0] != b.tied->key) {
                Fail(line, "a tie must lead to the same note, not to " + std::string(word));
            }
            b.tiedLength += ticks;
            if (!tie) {
                Emit(b, *b.tied, b.tiedLength);
                b.tied.reset();
            }
        } else {
            for (const int key : keys) {
                const Note note{b.position, 0, key, b.velocity};
                if (tie) {
                    b.tied = note;
                    b.tiedLength = ticks;
                } else {
                    Emit(b, note, ticks);
                }
            }
        }
        b.position += ticks;
    }

    static void Emit(TrackBuilder& b, Note note, int written) {
        // A short gap before the next note keeps repeated notes apart; at most a 32nd.
        const int gap = std::min(written * (100 - b.gate) / 100, kTicksPerQuarter / 8);
        note.sounding = written - gap;
        b.track.notes.push_back(note);
    }

    void Bar(int line, TrackBuilder& b) {
        const int measure = 4 * kTicksPerQuarter * tune_.meterTop / tune_.meterBottom;
        const int expected = (b.bars == 0 && pickup_ > 0) ? pickup_ : measure;
        const int held = b.position - b.lastBar;
        if (held == 0) return;  // a line may open with a bar line
        if (held != expected) {
            Fail(line, "bar " + std::to_string(b.bars + 1) + " of track " + b.track.name + " holds " +
                           QuarterNotes(held) + ", it should hold " + QuarterNotes(expected));
        }
        b.lastBar = b.position;
        ++b.bars;
    }

    Tune Finish(int lastLine) {
        if (tracks_.empty()) Fail(lastLine, "the tune has no track");
        const int length = tracks_.front().position;
        for (const auto& b : tracks_) {
            if (b.tied) Fail(lastLine, "track " + b.track.name + " ends inside a tie");
            if (b.track.notes.empty()) Fail(b.line, "track " + b.track.name + " has no notes");
            if (b.position != length) {
                Fail(b.line, "track " + b.track.name + " lasts " + QuarterNotes(b.position) + ", track " +
                                 tracks_.front().track.name + " " + QuarterNotes(length));
            }
        }
        tune_.length = length * repeat_;
        for (auto& b : tracks_) {
            Track track = std::move(b.track);
            const auto once = track.notes;
            for (int r = 1; r < repeat_; ++r) {
                for (Note n : once) {
                    n.start += r * length;
                    track.notes.push_back(n);
                }
            }
            tune_.tracks.push_back(std::move(track));
        }
        return std::move(tune_);
    }

    Tune tune_;
    int pickup_ = 0;
    int repeat_ = 1;
    std::vector<TrackBuilder> tracks_;
};

}  // namespace

Tune ReadTune(std::string_view text) {
    return Reader().Read(text);
}

}  // namespace kiwaro::tunes
