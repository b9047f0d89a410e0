/*
 * Turns a parsed Tune into the bytes of a format-1 Standard MIDI File. WriteSmf writes the header
 * chunk, then a conductor track from Conductor carrying title, credit, meter, key and tempo, then
 * one track from Instrument for each Tune track. Every track is built in its own TrackWriter. The
 * writer remembers the last tick written, so each event carries a delta time, and the last channel
 * status, so repeated statuses can be left out. Events must reach a writer in non-decreasing tick
 * order.
 */
#include "content/tunes/smf.h"

#include <algorithm>
#include <string>

namespace kiwaro::tunes {
namespace {

class TrackWriter {
public:
    void Meta(int tick, std::uint8_t type, const std::vector<std::uint8_t>& data) {
        Delta(tick);
        bytes_.push_back(0xFF);
        bytes_.push_back(type);
        Number(static_cast<std::uint32_t>(data.size()));
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        status_ = 0;  // running status never carries across a meta event
    }

    void Text(int tick, std::uint8_t type, const std::string& text) {
        Meta(tick, type, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    // Running status: the status byte is written only when it differs from the previous one, so
    // three controller changes in a row write 0xB0 once. Program change (0xC0) and channel
    // pressure (0xD0) carry one data byte, so b is dropped for them.
    void Channel(int tick, std::uint8_t status, std::uint8_t a, std::uint8_t b) {
        Delta(tick);
        if (status != status_) bytes_.push_back(status);
        status_ = status;
        bytes_.push_back(a);
        if ((status & 0xF0) != 0xC0 && (status & 0xF0) != 0xD0) bytes_.push_back(b);
    }

    // End-of-track meta event, type 0x2F, with no data.
    void End(int tick) { Meta(tick, 0x2F, {}); }

    // Wraps the events as a chunk: "MTrk", a 4-byte big-endian length, then the bytes.
    void AppendTo(std::vector<std::uint8_t>& file) const {
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        Put32(file, static_cast<std::uint32_t>(bytes_.size()));
        file.insert(file.end(), bytes_.begin(), bytes_.end());
    }

    static void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    }

private:
    // The delta is taken from now_, so a tick below the last one would wrap to a huge unsigned
    // value; callers pass ticks in order.
    void Delta(int tick) {
        Number(static_cast<std::uint32_t>(tick - now_));
        now_ = tick;
    }

    // Variable-length quantity: seven bits a byte, most significant first.
    void Number(std::uint32_t v) {
        // Five 7-bit groups cover any 32-bit value. For example, 200 splits into groups 0x48 and
        // 0x01, and is written as 0x81 0x48; the continuation bit is set on every byte but the
        // last.
        std::uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = v & 0x7F;
            v >>= 7;
        } while (v != 0);
        while (n > 1) bytes_.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
        bytes_.push_back(groups[0]);
    }

    std::vector<std::uint8_t> bytes_;
    int now_ = 0;
    std::uint8_t status_ = 0;
};

// Floor of the base-2 logarithm, because the time-signature event stores the denominator as a
// power of two: 4 gives 2 and 8 gives 3. A value that is not a power of two rounds down, so 6
// gives 2.
std::uint8_t Log2(int v) {
    std::uint8_t n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

TrackWriter Conductor(const Tune& tune) {
    TrackWriter w;
    if (!tune.title.empty()) w.Text(0, 0x03, tune.title);
    if (!tune.credit.empty()) w.Text(0, 0x02, tune.credit);
    // Time signature: numerator, log2 of the denominator, 24 MIDI clocks per click, and 8
    // thirty-second notes per quarter.
    w.Meta(0, 0x58, {static_cast<std::uint8_t>(tune.meterTop), Log2(tune.meterBottom), 24, 8});
    // Key signature: the sharp count as a signed byte, so two flats (-2) becomes 0xFE; then 0 for
    // major and 1 for minor.
    w.Meta(0, 0x59, {static_cast<std::uint8_t>(tune.keySharps), static_cast<std::uint8_t>(tune.minor ? 1 : 0)});
    // Tempo is stored as microseconds per quarter in three big-endian bytes. At 120 this is 500000
    // = 0x07A120, written as 0x07 0xA1 0x20.
    const std::uint32_t micros = 60'000'000u / static_cast<std::uint32_t>(tune.tempo);
    w.Meta(0, 0x51, {static_cast<std::uint8_t>(micros >> 16), static_cast<std::uint8_t>(micros >> 8),
                     static_cast<std::uint8_t>(micros)});
    w.End(tune.length);
    return w;
}

TrackWriter Instrument(const Track& track, int length) {
    TrackWriter w;
    w.Text(0, 0x03, track.name);
    const auto channel = static_cast<std::uint8_t>(track.channel);
    // At tick 0: program change, then controllers 7 (volume), 10 (pan) and 91 (reverb send).
    w.Channel(0, 0xC0 | channel, static_cast<std::uint8_t>(track.program), 0);
    w.Channel(0, 0xB0 | channel, 7, static_cast<std::uint8_t>(track.volume));
    w.Channel(0, 0xB0 | channel, 10, static_cast<std::uint8_t>(track.pan));
    w.Channel(0, 0xB0 | channel, 91, static_cast<std::uint8_t>(track.reverb));

    // order is the note's index in the track, used to break ties between events at the same tick.
    struct Event {
        int tick;
        bool on;
        int order;
        const Note* note;
    };
    std::vector<Event> events;
    events.reserve(track.notes.size() * 2);
    int order = 0;
    for (const auto& note : track.notes) {
        events.push_back({note.start, true, order, &note});
        // The release falls at start plus the sounding length.
        events.push_back({note.start + note.sounding, false, order, &note});
        ++order;
    }
    // At one tick the releases go first, so a note struck again sounds again.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.on != b.on) return !a.on;
        // std::sort is not stable, so ties fall back to note order; events at one tick then always
        // come out the same way.
        return a.order < b.order;
    });
    for (const auto& e : events) {
        const auto key = static_cast<std::uint8_t>(e.note->key);
        if (e.on) {
            w.Channel(e.tick, 0x90 | channel, key, static_cast<std::uint8_t>(e.note->velocity));
        } else {
            // Note-off with a fixed release velocity of 64.
            w.Channel(e.tick, 0x80 | channel, key, 64);
        }
    }
    w.End(length);
    return w;
}

}  // namespace

std::vector<std::uint8_t> WriteSmf(const Tune& tune) {
    // Header chunk: "MThd", length 6, format 1. The track count and the division follow, each in
    // two big-endian bytes.
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    // One more than the instruments, for the conductor track.
    const auto tracks = static_cast<std::uint16_t>(tune.tracks.size() + 1);
    file.push_back(static_cast<std::uint8_t>(tracks >> 8));
    file.push_back(static_cast<std::uint8_t>(tracks));
    // The division is ticks per quarter: 480 gives 0x01 0xE0.
    file.push_back(static_cast<std::uint8_t>(kTicksPerQuarter >> 8));
    file.push_back(static_cast<std::uint8_t>(kTicksPerQuarter & 0xFF));
    Conductor(tune).AppendTo(file);
    // Every instrument track ends at tune.length, the same tick as the conductor track.
    for (const auto& track : tune.tracks) Instrument(track, tune.length).AppendTo(file);
    return file;
}

}  // namespace kiwaro::tunes
