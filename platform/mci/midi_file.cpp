/*
 * Parses a Standard MIDI File into one flat list of channel events timed in audio frames.
 * ParseMidi checks the header and division, then feeds each MTrk chunk to ReadTrack. ReadTrack
 * decodes events through a bounds-checked Reader into tick-stamped TickEvents, tempo changes
 * included. ParseMidi then stable-sorts all of them by tick and walks them once, turning ticks
 * into seconds under the tempo in force and seconds into frames. Any malformed byte makes the
 * whole parse fail.
 */
#include "platform/mci/midi_file.h"

#include <algorithm>
#include <cstring>

namespace kiwaro::mci {
namespace {

constexpr double kLongestTune = 24.0 * 3600.0;  // seconds

class Reader {
public:
    Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}
    bool AtEnd() const { return at_ >= bytes_.size(); }
    std::size_t Left() const { return bytes_.size() - at_; }
    bool Byte(std::uint8_t& v) {
        if (AtEnd()) return false;
        v = std::to_integer<std::uint8_t>(bytes_[at_++]);
        return true;
    }
    bool Big(std::size_t n, std::uint32_t& v) {
        if (Left() < n) return false;
        v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v << 8 | std::to_integer<std::uint32_t>(bytes_[at_++]);
        return true;
    }
    // A variable-length quantity: at most four bytes.
    bool Varying(std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = 0;
            if (!Byte(b)) return false;
            v = v << 7 | (b & 0x7Fu);
            if ((b & 0x80) == 0) return true;
        }
        // A fifth continuation byte makes the quantity invalid, so values are capped at 28 bits.
        return false;
    }
    bool Tag(const char (&tag)[5]) {
        if (Left() < 4 || std::memcmp(bytes_.data() + at_, tag, 4) != 0) return false;
        at_ += 4;
        return true;
    }
    bool Skip(std::size_t n) {
        if (Left() < n) return false;
        at_ += n;
        return true;
    }
    // No bounds check here: every caller first confirms that Left() is at least n.
    std::span<const std::byte> Take(std::size_t n) {
        auto part = bytes_.subspan(at_, n);
        at_ += n;
        return part;
    }

private:
    std::span<const std::byte> bytes_;
    std::size_t at_ = 0;
};

struct TickEvent {
    std::uint64_t tick;
    std::uint32_t tempo;  // microseconds a quarter note for a tempo change, 0 otherwise
    MidiEvent event;
};

constexpr int DataBytes(std::uint8_t status) {
    const int kind = status & 0xF0;
    // Program change (0xC_) and channel pressure (0xD_) carry one data byte; every other channel
    // message carries two.
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Reads one track's events into `out`; false for a damaged track.
bool ReadTrack(std::span<const std::byte> body, std::vector<TickEvent>& out, std::uint64_t& lastTick) {
    Reader r(body);
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (!r.AtEnd()) {
        std::uint32_t delta = 0;
        std::uint8_t status = 0;
        if (!r.Varying(delta) || !r.Byte(status)) return false;
        tick += delta;
        // Every event, meta and sysex included, extends lastTick, so the tune's end also covers
        // the end-of-track marker's time.
        lastTick = std::max(lastTick, tick);
        std::uint8_t first = 0;
        if (status < 0x80) {  // running status: this byte is the first data byte
            // A data byte with no earlier channel status in this track counts as damage; meta and
            // sysex events also clear running status below.
            if (running == 0) return false;
            first = status;
            status = running;
        } else if (status < 0xF0) {
            running = status;
            if (!r.Byte(first)) return false;
        }
        if (status < 0xF0) {
            std::uint8_t second = 0;
            if (DataBytes(status) == 2 && !r.Byte(second)) return false;
            out.push_back({tick, 0, {0, status, static_cast<std::uint8_t>(first & 0x7F),
                                            static_cast<std::uint8_t>(second & 0x7F)}});
            continue;
        }
        running = 0;
        std::uint8_t type = 0;
        if (status == 0xFF && !r.Byte(type)) return false;
        // Among 0xF_ statuses only meta (0xFF) and sysex (0xF0, 0xF7) are accepted; their payload
        // is consumed, and only tempo and end-of-track are acted on.
        if (status != 0xFF && status != 0xF0 && status != 0xF7) return false;
        std::uint32_t length = 0;
        if (!r.Varying(length) || r.Left() < length) return false;
        const auto data = r.Take(length);
        if (status != 0xFF) continue;
        if (type == 0x2F) break;  // end of track
        // Set Tempo holds three big-endian bytes of microseconds per quarter note; for example,
        // 0x07A120 is 500000, which is 120 beats a minute. A zero tempo is dropped.
        if (type == 0x51 && length == 3) {
            const std::uint32_t tempo = std::to_integer<std::uint32_t>(data[0]) << 16 |
                                        std::to_integer<std::uint32_t>(data[1]) << 8 |
                                        std::to_integer<std::uint32_t>(data[2]);
            if (tempo > 0) out.push_back({tick, tempo, {}});
        }
    }
    return true;
}

}  // namespace

std::optional<MidiTune> ParseMidi(std::span<const std::byte> file, int rate) {
    Reader r(file);
    std::uint32_t headerLength = 0, format = 0, tracks = 0, division = 0;
    if (!r.Tag("MThd") || !r.Big(4, headerLength) || headerLength < 6 || !r.Big(2, format) ||
        !r.Big(2, tracks) || !r.Big(2, division) || !r.Skip(headerLength - 6)) {
        return std::nullopt;
    }
    // Format 2 is refused, and format 0 must hold exactly one track.
    if (format > 1 || tracks == 0 || (format == 0 && tracks != 1) || rate <= 0) return std::nullopt;
    double secondsPerTick = 0;  // with SMPTE division; otherwise it follows the tempo
    if (division & 0x8000) {
        // The high byte is a negative frame rate and the low byte is ticks per frame. For example,
        // division 0xE728 gives fps 25 and 40 ticks per frame, so each tick is 1/25/40 = 0.001 s.
        // A rate of 29 means 29.97.
        const int fps = -static_cast<std::int8_t>(division >> 8);
        const int perFrame = static_cast<int>(division & 0xFF);
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0) return std::nullopt;
        secondsPerTick = 1.0 / (fps == 29 ? 29.97 : fps) / perFrame;
    } else if (division == 0) {
        return std::nullopt;
    }

    // Tracks one after the other; the stable merge below keeps the file's order within a tick.
    std::vector<TickEvent> all;
    std::uint64_t lastTick = 0;
    std::uint32_t found = 0;
    while (found < tracks && !r.AtEnd()) {
        std::uint32_t length = 0;
        const bool track = r.Tag("MTrk");
        if (!track && !r.Skip(4)) return std::nullopt;
        if (!r.Big(4, length) || r.Left() < length) return std::nullopt;
        const auto body = r.Take(length);
        if (!track) continue;
        if (!ReadTrack(body, all, lastTick)) return std::nullopt;
        ++found;
    }
    if (found < tracks) return std::nullopt;
    // Ties keep track order because tracks were appended one after another, so a tempo change in
    // the first track precedes notes of later tracks at the same tick.
    std::stable_sort(all.begin(), all.end(), [](const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; });

    // Ticks to seconds, piece by piece between tempo changes.
    MidiTune tune;
    double seconds = 0;
    std::uint64_t tick = 0;
    std::uint32_t tempo = 500000;
    auto advanceTo = [&](std::uint64_t to) {
        // With metrical division, for example a tempo of 500000 and 480 ticks per quarter note,
        // each tick lasts 0.5/480 s, about 1.04 ms.
        const double perTick = secondsPerTick > 0 ? secondsPerTick : tempo / 1e6 / division;
        seconds += static_cast<double>(to - tick) * perTick;
        tick = to;
    };
    for (const TickEvent& e : all) {
        advanceTo(e.tick);
        if (seconds > kLongestTune) return std::nullopt;
        if (e.tempo != 0) {
            tempo = e.tempo;
            continue;
        }
        MidiEvent event = e.event;
        // Rounded to the nearest frame: at 44100 frames a second, 1.5 s becomes frame 66150.
        event.frame = static_cast<std::uint64_t>(seconds * rate + 0.5);
        tune.events.push_back(event);
    }
    advanceTo(lastTick);
    if (seconds > kLongestTune) return std::nullopt;
    tune.endFrame = static_cast<std::uint64_t>(seconds * rate + 0.5);
    return tune;
}

}  // namespace kiwaro::mci
