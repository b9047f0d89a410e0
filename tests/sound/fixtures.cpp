/*
 * Builds the sound fixture files as byte vectors in memory. Put writes fixed-width integers in
 * either byte order, Tag writes four-character chunk ids, Varying writes MIDI variable-length
 * quantities, and Track wraps a body in an MTrk chunk with its length. WaveImage and TuneImage
 * assemble whole files from these pieces. ToneSamples computes the sine samples a WaveImage
 * stores, and ShortTune and LongTune fix the note lists of the two embedded tunes.
 */
#include "tests/sound/fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace kiwaro::testing {
namespace {

// Writes the low `bytes` bytes of value, least significant first by default or most significant
// first when bigEndian. For example, 480 in two bytes big-endian gives 0x01, 0xE0.
void Put(std::vector<std::byte>& out, std::uint32_t value, int bytes, bool bigEndian = false) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out.push_back(static_cast<std::byte>(value >> shift & 0xFF));
    }
}

// Copies exactly four characters and no terminator, so tag must hold at least four.
void Tag(std::vector<std::byte>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>(tag[i]));
}

void Varying(std::vector<std::byte>& out, std::uint32_t value) {
    // Five 7-bit groups cover any 32-bit value.
    std::byte groups[5];
    int n = 0;
    // Collects 7-bit groups from the low end; the do loop still emits one group when the value is
    // zero.
    do {
        groups[n++] = static_cast<std::byte>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n-- > 0) out.push_back(groups[n] | (n > 0 ? std::byte{0x80} : std::byte{0}));
}

void Track(std::vector<std::byte>& out, const std::vector<std::byte>& body) {
    Tag(out, "MTrk");
    // The chunk length is big-endian and counts only the body, not the tag or the length field.
    Put(out, static_cast<std::uint32_t>(body.size()), 4, true);
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

std::vector<int> ToneSamples(const ToneSpec& tone) {
    // Truncates toward zero: kVoiceA gives 44100 * 0.5 = 22050 frames.
    const int frames = static_cast<int>(tone.rate * tone.seconds);
    std::vector<int> samples;
    samples.reserve(static_cast<std::size_t>(frames * tone.channels));
    for (int i = 0; i < frames; ++i) {
        const double phase = 2.0 * std::numbers::pi * tone.hz * i / tone.rate;
        for (int c = 0; c < tone.channels; ++c) {
            // Each channel its own phase, so a swapped or dropped channel shows.
            const int v = static_cast<int>(std::lround(tone.amplitude * std::sin(phase + c * 0.5)));
            // For 8-bit tones the value is cut to a multiple of 256, the part an 8-bit sample
            // keeps, so the expected samples match what the file stores: 8000 becomes 31 * 256 =
            // 7936.
            samples.push_back(tone.bits == 8 ? v / 256 * 256 : v);
        }
    }
    return samples;
}

std::vector<std::byte> WaveImage(int rate, int channels, int bits, const std::vector<int>& samples) {
    // Each sample takes bits / 8 bytes, so two for 16-bit.
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * (bits / 8));
    std::vector<std::byte> out;
    Tag(out, "RIFF");
    // The RIFF size counts everything after this field: the 4-byte WAVE tag, the 24-byte fmt chunk
    // and the 8-byte data header make 36, plus the sample bytes.
    Put(out, 36 + dataBytes, 4);
    Tag(out, "WAVE");
    Tag(out, "fmt ");
    // A 16-byte fmt body with format tag 1, plain PCM.
    Put(out, 16, 4);
    Put(out, 1, 2);
    Put(out, static_cast<std::uint32_t>(channels), 2);
    Put(out, static_cast<std::uint32_t>(rate), 4);
    // Bytes per second, then bytes per frame: 44100 Hz mono 16-bit gives 88200 and 2.
    Put(out, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
    Put(out, static_cast<std::uint32_t>(channels * bits / 8), 2);
    Put(out, static_cast<std::uint32_t>(bits), 2);
    Tag(out, "data");
    Put(out, dataBytes, 4);
    for (int v : samples) {
        if (bits == 8) {
            // 8-bit PCM is unsigned, so the top byte of the value is offset by 128.
            Put(out, static_cast<std::uint32_t>(v / 256 + 128), 1);
        } else {
            // 16-bit samples are stored as two's complement, little-endian.
            Put(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)), 2);
        }
    }
    return out;
}

std::vector<std::byte> WaveImage(const ToneSpec& tone) {
    return WaveImage(tone.rate, tone.channels, tone.bits, ToneSamples(tone));
}

std::vector<std::byte> TuneImage(const std::vector<Note>& notes, int ticksPerQuarter, int tempo) {
    std::vector<std::byte> out;
    Tag(out, "MThd");
    // A six-byte header body of format 1, two tracks, then the division in ticks per quarter, all
    // big-endian.
    Put(out, 6, 4, true);
    Put(out, 1, 2, true);
    Put(out, 2, 2, true);
    Put(out, static_cast<std::uint32_t>(ticksPerQuarter), 2, true);

    std::vector<std::byte> tempoTrack;
    Varying(tempoTrack, 0);
    // A set-tempo meta event at tick 0 with three data bytes giving microseconds per quarter; the
    // default 500000 means 120 quarters a minute.
    for (int b : {0xFF, 0x51, 0x03}) tempoTrack.push_back(static_cast<std::byte>(b));
    Put(tempoTrack, static_cast<std::uint32_t>(tempo), 3, true);
    Varying(tempoTrack, 0);
    for (int b : {0xFF, 0x2F, 0x00}) tempoTrack.push_back(static_cast<std::byte>(b));
    Track(out, tempoTrack);

    struct Event {
        int tick;
        int status;
        int key;
        int velocity;
    };
    std::vector<Event> events;
    for (const Note& n : notes) {
        // Each note gives an on with velocity 100 at its start and an off with velocity 64 at its
        // end.
        events.push_back({n.startTick, 0x90, n.key, 100});
        events.push_back({n.startTick + n.lengthTicks, 0x80, n.key, 64});
    }
    // Sorting by tick and then status puts 0x80 offs before 0x90 ons at the same tick, and
    // stable_sort keeps note order among equals. In ShortTune, the off of key 60 and the on of key
    // 64 both fall at tick 480, and the off goes first.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.status < b.status;  // offs before ons
    });
    std::vector<std::byte> body;
    Varying(body, 0);
    for (int b : {0xC0, 0x00}) body.push_back(static_cast<std::byte>(b));  // piano
    int tick = 0;
    for (const Event& e : events) {
        // Delta times are relative to the previous event, so the running tick is carried along.
        Varying(body, static_cast<std::uint32_t>(e.tick - tick));
        tick = e.tick;
        for (int b : {e.status, e.key, e.velocity}) body.push_back(static_cast<std::byte>(b));
    }
    Varying(body, 0);
    for (int b : {0xFF, 0x2F, 0x00}) body.push_back(static_cast<std::byte>(b));
    Track(out, body);
    return out;
}

// Two quarter notes at the default 480 ticks and tempo: the last event falls at tick 960, one
// second in.
std::vector<std::byte> ShortTune() { return TuneImage({{0, 480, 60}, {480, 480, 64}}); }

std::vector<std::byte> LongTune() {
    std::vector<Note> notes;
    for (int beat = 0; beat < 8; ++beat) {
        // Eight beats of two notes each, a changing key over a held 48, ending at tick 3840, four
        // seconds in.
        notes.push_back({beat * 480, 480, 60 + beat % 5});
        notes.push_back({beat * 480, 480, 48});
    }
    return TuneImage(notes);
}

std::string AsString(const std::vector<std::byte>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace kiwaro::testing
