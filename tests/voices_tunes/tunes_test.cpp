// The tunes as the program carries them: the layout of each file byte by byte, and what an
// independent reader (npm midi-file) makes of it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <span>
#include <string>

#include "catalogue/grades.h"
#include "platform/resources/resources.h"

namespace {

// The MID resource ids that each test here looks up among the program's embedded resources.
constexpr int kTunes[] = {101, 102, 103, 104, 105, 106, 107};

// Reads four bytes as a big-endian unsigned number, the byte order MIDI uses for chunk lengths;
// for example 00 00 00 06 gives 6.
std::uint32_t Big32(const std::byte* p) {
    return std::to_integer<std::uint32_t>(p[0]) << 24 | std::to_integer<std::uint32_t>(p[1]) << 16 |
           std::to_integer<std::uint32_t>(p[2]) << 8 | std::to_integer<std::uint32_t>(p[3]);
}

// Counts that WalkTrack gathers from one track chunk; the parameterised test then checks them
// track by track.
struct TrackSummary {
    int metaEvents = 0;
    int channelEvents = 0;
    int programChanges = 0;
    int notes = 0;
    // Set when a note-on with nonzero velocity arrives while programChanges is still zero.
    bool noteBeforeProgram = false;
    // Set when a data byte stands where a status byte is needed: as the track's first event, right
    // after a meta event, or before any status was seen.
    bool runningStatusAfterMeta = false;
    // True only if the last event read was a meta event of type 0x2F with length zero that ends
    // exactly at the chunk's end.
    bool endsWithEndOfTrack = false;
};

// Walks one track chunk; fails the test on a malformed event.
TrackSummary WalkTrack(std::span<const std::byte> t) {
    TrackSummary s;
    std::size_t at = 0;
    // The last channel status byte, kept for running status; zero means none is in force.
    std::uint8_t status = 0;
    bool afterMeta = true;  // a track's first event has no status to run on either
    const auto byte = [&](std::size_t i) { return std::to_integer<std::uint8_t>(t[i]); };
    // Reads a variable-length number: seven bits per byte, high bit set on every byte but the
    // last, at most four bytes; 0x81 0x00 gives 128. On a fifth byte or at the chunk end it fails
    // the test and jumps to the end so the walk stops.
    const auto number = [&]() {
        std::uint32_t v = 0;
        for (int n = 0; n < 4 && at < t.size(); ++n) {
            const auto b = byte(at++);
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80)) return v;
        }
        ADD_FAILURE() << "bad variable-length number";
        at = t.size();
        return v;
    };
    while (at < t.size()) {
        // Every event starts with a delta time; it is read only to step past it.
        number();  // delta
        if (at >= t.size()) break;
        // 0xFF opens a meta event: a type byte, a variable-length length, then that many bytes of
        // data.
        if (byte(at) == 0xFF) {
            const auto type = byte(at + 1);
            at += 2;
            const auto length = number();
            at += length;
            ++s.metaEvents;
            // Each meta event overwrites this, so only the last one decides it.
            s.endsWithEndOfTrack = type == 0x2F && length == 0 && at == t.size();
            // Clearing the status makes a data byte right after a meta event count as a fault
            // instead of running status.
            status = 0;
            afterMeta = true;
            continue;
        }
        // A byte with the high bit set is a new status; otherwise the old status runs on and this
        // byte is already the first data byte.
        if (byte(at) & 0x80) {
            status = byte(at++);
        } else if (afterMeta || status == 0) {
            s.runningStatusAfterMeta = true;
        }
        afterMeta = false;
        ++s.channelEvents;
        const auto kind = status & 0xF0;
        if (kind == 0xC0) ++s.programChanges;
        // at points at the key and at+1 at the velocity; a note-on with velocity zero is not
        // counted as a note.
        if (kind == 0x90 && at + 1 < t.size() && byte(at + 1) > 0) {
            ++s.notes;
            if (s.programChanges == 0) s.noteBeforeProgram = true;
        }
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte; the other channel
        // messages carry two.
        at += (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    }
    // Holds only when the last event's size lands exactly on the chunk end.
    EXPECT_EQ(at, t.size()) << "the last event runs past the chunk";
    return s;
}

class TuneTest : public ::testing::TestWithParam<int> {};

// The header is "MThd", the length 6, then format, track count and division, each two bytes
// big-endian: 14 bytes in all.
TEST_P(TuneTest, IsAFormatOneFileWithATempoTrackAndInstrumentTracks) {
    const auto bytes = kiwaro::resources::Find("MID", GetParam());
    ASSERT_TRUE(bytes.has_value()) << "MID " << GetParam() << " is not embedded";
    const auto* p = bytes->data();
    ASSERT_GE(bytes->size(), 14u);
    ASSERT_EQ(std::memcmp(p, "MThd", 4), 0);
    EXPECT_EQ(Big32(p + 4), 6u);
    const auto u16 = [&](std::size_t i) { return std::to_integer<int>(p[i]) << 8 | std::to_integer<int>(p[i + 1]); };
    EXPECT_EQ(u16(8), 1) << "format";
    const int tracks = u16(10);
    EXPECT_GE(tracks, 3) << "a tempo track, a melody and an accompaniment";
    EXPECT_GT(u16(12), 0) << "ticks per quarter note";
    // A division with its top bit set would count time in SMPTE frames instead of ticks per
    // quarter note.
    EXPECT_EQ(u16(12) & 0x8000, 0) << "metrical time";

    // Track chunks follow the header back to back: an "MTrk" tag, a four-byte length, then the
    // body; each bound is asserted before WalkTrack reads it.
    std::size_t at = 14;
    for (int i = 0; i < tracks; ++i) {
        ASSERT_LE(at + 8, bytes->size());
        ASSERT_EQ(std::memcmp(p + at, "MTrk", 4), 0) << "track " << i;
        const auto length = Big32(p + at + 4);
        ASSERT_LE(at + 8 + length, bytes->size());
        const auto s = WalkTrack(bytes->subspan(at + 8, length));
        EXPECT_TRUE(s.endsWithEndOfTrack) << "track " << i;
        EXPECT_FALSE(s.runningStatusAfterMeta) << "track " << i;
        // Track 0 may hold only meta events; each later track needs notes and must set a program
        // before its first sounding note.
        if (i == 0) {
            EXPECT_EQ(s.channelEvents, 0) << "the tempo track holds meta events only";
        } else {
            EXPECT_GT(s.notes, 0) << "track " << i;
            EXPECT_GE(s.programChanges, 1) << "track " << i;
            EXPECT_FALSE(s.noteBeforeProgram) << "track " << i;
        }
        at += 8 + length;
    }
    EXPECT_EQ(at, bytes->size()) << "bytes after the last track";
}

// Names each instance after its id, for example MID101.
INSTANTIATE_TEST_SUITE_P(Tunes, TuneTest, ::testing::ValuesIn(kTunes),
                         [](const auto& info) { return "MID" + std::to_string(info.param); });

TEST(Tunes, IndependentReaderFindsEveryTuneLastingHalfAMinuteToAMinuteAndAHalf) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // KIWARO_READ_TUNES goes first in the arguments to KIWARO_NODE, followed by one .mid file per
    // tune, written into the temporary directory.
    QStringList args = {QString::fromUtf8(KIWARO_READ_TUNES)};
    for (const int id : kTunes) {
        const auto bytes = kiwaro::resources::Find("MID", id);
        ASSERT_TRUE(bytes.has_value());
        QFile f(dir.filePath(QString::number(id) + ".mid"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes->data()), static_cast<qint64>(bytes->size()));
        args << f.fileName();
    }
    QProcess node;
    node.start(KIWARO_NODE, args);
    // Waits at most 60 seconds; on a nonzero exit the reader's standard error is reported.
    ASSERT_TRUE(node.waitForFinished(60000));
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    // The reader must print one JSON object per line, one for each file given.
    const auto lines = node.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(kTunes)));
    for (const auto& line : lines) {
        const auto tune = QJsonDocument::fromJson(line).object();
        const auto name = tune["file"].toString().toStdString();
        EXPECT_EQ(tune["format"].toInt(), 1) << name;
        const double seconds = tune["seconds"].toDouble();
        // As the reader times it, each tune must last from 30 to 90 seconds.
        EXPECT_GE(seconds, 30.0) << name;
        EXPECT_LE(seconds, 90.0) << name;
        const auto tracks = tune["tracks"].toArray();
        ASSERT_GE(tracks.size(), 3) << name;
        // The reader's first track must hold a tempo and no channel; each later track needs
        // exactly one channel, one program, some notes and an end-of-track.
        const auto tempo = tracks[0].toObject();
        EXPECT_GE(tempo["tempos"].toInt(), 1) << name;
        EXPECT_TRUE(tempo["channels"].toArray().isEmpty()) << name;
        for (qsizetype i = 1; i < tracks.size(); ++i) {
            const auto t = tracks[i].toObject();
            EXPECT_TRUE(t["endOfTrack"].toBool()) << name << " track " << i;
            EXPECT_EQ(t["channels"].toArray().size(), 1) << name << " track " << i << " keeps to one channel";
            EXPECT_EQ(t["programs"].toArray().size(), 1) << name << " track " << i;
            EXPECT_GT(t["notes"].toInt(), 0) << name << " track " << i;
        }
    }
}

TEST(Tunes, EveryGradesMusicIsATuneWeCarryAndTheAboutWindowsToo) {
    // Id 101 is checked by itself, besides the musicId of every grade.
    EXPECT_TRUE(kiwaro::resources::Find("MID", 101).has_value());
    for (const auto& grade : kiwaro::GradeTable::All()) {
        EXPECT_TRUE(kiwaro::resources::Find("MID", grade.musicId).has_value()) << "grade " << grade.number;
    }
}

}  // namespace
