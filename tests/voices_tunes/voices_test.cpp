// The button voices as the program carries them: format, length, level, and espeak's reading.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "catalogue/grades.h"
#include "platform/resources/resources.h"

namespace {

// One button recording: resource type, id and the caption it speaks. The reading table must list
// these in the same order, and the first six are indexed by grade number.
struct Voice {
    const char* type;
    int id;
    const char* caption;
};

constexpr Voice kVoices[] = {
    {"MAIN", 101, "一年级识字"}, {"MAIN", 102, "二年级识字"}, {"MAIN", 103, "三年级识字"},
    {"MAIN", 104, "四年级识字"}, {"MAIN", 105, "五年级识字"}, {"MAIN", 106, "六年级识字"},
    {"MAIN", 107, "设置软件"},   {"MAIN", 108, "关于软件"},   {"MAIN", 109, "退出软件"},
    {"MAIN", 110, "听写练习"},
    {"SZ", 101, "上一字"},       {"SZ", 102, "下一字"},       {"SZ", 103, "查询"},
    {"SZ", 104, "返回"},         {"SZ", 105, "真棒"},
};

// Little-endian readers for WAVE fields, the reverse of MIDI's order; the bytes 10 00 00 00 give
// U32 16.
std::uint32_t U32(const std::byte* p) {
    return std::to_integer<std::uint32_t>(p[0]) | std::to_integer<std::uint32_t>(p[1]) << 8 |
           std::to_integer<std::uint32_t>(p[2]) << 16 | std::to_integer<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::byte* p) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(p[0]) | std::to_integer<unsigned>(p[1]) << 8);
}

// Fields from the fmt chunk, plus the data chunk's 16-bit samples.
struct Wave {
    int format = 0, channels = 0, rate = 0, byteRate = 0, blockAlign = 0, bits = 0;
    std::vector<std::int16_t> samples;
};

// A strict reader of the RIFF WAVE layout; fails the test on anything out of place.
Wave ReadWave(std::span<const std::byte> bytes) {
    Wave w;
    EXPECT_GE(bytes.size(), 44u);
    if (bytes.size() < 44) return w;
    const auto* p = bytes.data();
    EXPECT_EQ(std::memcmp(p, "RIFF", 4), 0);
    // The RIFF size counts everything after its own eight bytes.
    EXPECT_EQ(U32(p + 4), bytes.size() - 8) << "RIFF size";
    EXPECT_EQ(std::memcmp(p + 8, "WAVE", 4), 0);
    // Chunks start after the 12-byte RIFF header; each is a four-byte tag, a little-endian size,
    // then the body.
    std::size_t at = 12;
    bool fmt = false;
    while (at + 8 <= bytes.size()) {
        const auto size = U32(p + at + 4);
        EXPECT_LE(at + 8 + size, bytes.size()) << "chunk runs past the end";
        if (at + 8 + size > bytes.size()) break;
        if (std::memcmp(p + at, "fmt ", 4) == 0) {
            fmt = true;
            // Offsets from the chunk start: format 8, channels 10, rate 12, byte rate 16, block
            // align 20, bits 22.
            w.format = U16(p + at + 8);
            w.channels = U16(p + at + 10);
            w.rate = static_cast<int>(U32(p + at + 12));
            w.byteRate = static_cast<int>(U32(p + at + 16));
            w.blockAlign = U16(p + at + 20);
            w.bits = U16(p + at + 22);
        } else if (std::memcmp(p + at, "data", 4) == 0) {
            EXPECT_TRUE(fmt) << "data before fmt";
            EXPECT_EQ(size % 2, 0u);
            w.samples.resize(size / 2);
            // Samples are copied as raw bytes, so they are read in the host's byte order.
            std::memcpy(w.samples.data(), p + at + 8, size / 2 * 2);
        }
        // A chunk of odd size is followed by one pad byte; a 7-byte chunk advances 8 + 7 + 1 = 16.
        at += 8 + size + (size & 1);
    }
    EXPECT_EQ(at, bytes.size()) << "bytes after the last chunk";
    return w;
}

// Root-mean-square level against full scale 32768, in decibels: the mean of squares divided by
// 32768². A steady magnitude of 3277 gives about -20 dB. Silence is floored at 1e-9, that is -90
// dB, and n of zero is treated as 1.
double Decibels(const std::int16_t* s, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(s[i]) * s[i];
    return 10 * std::log10(std::max(sum / std::max<std::size_t>(n, 1), 1e-9) / (32768.0 * 32768.0));
}

class VoiceTest : public ::testing::TestWithParam<Voice> {};

TEST_P(VoiceTest, IsMonoSixteenKilohertzPcmOfAChildFriendlyLengthAndLevel) {
    const auto& v = GetParam();
    const auto bytes = kiwaro::resources::Find(v.type, v.id);
    ASSERT_TRUE(bytes.has_value()) << v.type << " " << v.id << " is not embedded";
    const auto w = ReadWave(*bytes);
    // Format 1 is integer PCM; at 16000 Hz, mono and 16-bit, that makes 2-byte blocks and 32000
    // bytes a second.
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 16000);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.blockAlign, 2);
    EXPECT_EQ(w.byteRate, 32000);

    // 0.8 to 3.5 seconds is 12800 to 56000 samples.
    const double seconds = static_cast<double>(w.samples.size()) / 16000;
    EXPECT_GE(seconds, 0.8);
    EXPECT_LE(seconds, 3.5);

    // Asks for more than 0.1 s of samples, so that the 320-sample windows at both ends exist.
    ASSERT_GT(w.samples.size(), 1600u);
    const double level = Decibels(w.samples.data(), w.samples.size());
    EXPECT_GT(level, -24.0) << "too quiet";
    EXPECT_LT(level, -12.0) << "too loud";
    // Takes the largest magnitude as int, so that -32768 is never negated in 16 bits.
    const auto peak = std::ranges::max(w.samples, {}, [](std::int16_t s) { return std::abs(int{s}); });
    EXPECT_LT(std::abs(int{peak}), 32000) << "clipped";

    // Speech fills most of it: the silence is trimmed, with a short fade-in and tail.
    const std::size_t window = 320;  // 20 ms
    std::size_t voiced = 0, windows = 0;
    // Uses non-overlapping 20 ms windows, skipping a partial one at the end; a window above -40 dB
    // counts as voiced, and more than 60% must be.
    for (std::size_t at = 0; at + window <= w.samples.size(); at += window, ++windows) {
        if (Decibels(w.samples.data() + at, window) > -40) ++voiced;
    }
    EXPECT_GT(static_cast<double>(voiced) / static_cast<double>(windows), 0.6);
    // The first and last windows must be quiet, as a fade-in and a tail leave them.
    EXPECT_LT(Decibels(w.samples.data(), window), -40) << "starts with a click";
    EXPECT_LT(Decibels(w.samples.data() + w.samples.size() - window, window), -40) << "ends abruptly";
}

INSTANTIATE_TEST_SUITE_P(Buttons, VoiceTest, ::testing::ValuesIn(kVoices), [](const auto& info) {
    return std::string(info.param.type) + std::to_string(info.param.id);
});

TEST(Voices, AreDistinctRecordingsOfEvenLoudness) {
    // Identical files collapse into one set entry, so the count matches kVoices only when every
    // file differs.
    std::set<std::vector<std::byte>> distinct;
    // No level can exceed 0 dB, so the first voice replaces both starting values.
    double quietest = 0, loudest = -200;
    for (const auto& v : kVoices) {
        const auto bytes = kiwaro::resources::Find(v.type, v.id);
        ASSERT_TRUE(bytes.has_value());
        distinct.emplace(bytes->begin(), bytes->end());
        const auto w = ReadWave(*bytes);
        const double level = Decibels(w.samples.data(), w.samples.size());
        quietest = std::min(quietest, level);
        loudest = std::max(loudest, level);
    }
    EXPECT_EQ(distinct.size(), std::size(kVoices));
    // Every level must lie within a 2 dB spread.
    EXPECT_LT(loudest - quietest, 2.0) << "one button would sound louder than another";
}

TEST(Voices, MainMenuGradeVoicesSpeakTheGradesDisplayNames) {
    for (const auto& grade : kiwaro::GradeTable::All()) {
        // Grade numbers start at 1 and index the first MAIN entries in order.
        EXPECT_STREQ(kVoices[grade.number - 1].caption, grade.displayName);
    }
}

struct Reading {
    std::string type, caption, pinyin;
    int id = 0;
};

std::vector<Reading> ReadingTable() {
    // Reads KIWARO_VOICES_TABLE: tab-separated rows of type, id, caption and pinyin. Blank lines
    // and '#' lines are skipped, and any other row without four fields fails the test. A missing
    // file yields no rows, which the row-count assertion below catches.
    std::ifstream in(std::string(KIWARO_VOICES_TABLE));
    std::vector<Reading> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto fields = QString::fromStdString(line).split('\t');
        if (fields.size() != 4) {
            ADD_FAILURE() << "bad row: " << line;
            continue;
        }
        // The id is the second column but the last member of Reading.
        rows.push_back({fields[0].toStdString(), fields[2].toStdString(), fields[3].toStdString(), fields[1].toInt()});
    }
    return rows;
}

TEST(Voices, ReadingTableCoversEveryButtonCaption) {
    const auto rows = ReadingTable();
    ASSERT_EQ(rows.size(), std::size(kVoices));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].type, kVoices[i].type);
        EXPECT_EQ(rows[i].id, kVoices[i].id);
        EXPECT_EQ(rows[i].caption, kVoices[i].caption);
    }
}

// espeak's own phoneme transcription of what it speaks: each syllable must carry the tone the
// pinyin asks for (the third tone may surface as a half third or, before another third, rise).
TEST(Voices, EspeakReadsEverySyllableWithItsTone) {
    // Lists the contours (espeak's digit runs) accepted for each tone digit of the pinyin.
    const std::map<char, std::set<std::string>> contours = {
        {'1', {"55"}}, {'2', {"35"}}, {'3', {"21", "214", "35"}}, {'4', {"51", "53"}}};
    for (const auto& row : ReadingTable()) {
        QProcess espeak;
        // -x prints espeak's phoneme mnemonics and -q keeps it from playing sound; the pinyin is
        // read with the cmn-latn-pinyin voice.
        espeak.start(KIWARO_ESPEAK_NG, {"-v", "cmn-latn-pinyin", "-q", "-x", QString::fromStdString(row.pinyin)});
        ASSERT_TRUE(espeak.waitForFinished(20000));
        const auto phonemes = espeak.readAllStandardOutput().toStdString();

        std::vector<std::string> heard;
        // Takes each run of digits in the phoneme output as one syllable's contour, in order.
        for (std::size_t i = 0; i < phonemes.size();) {
            if (std::isdigit(static_cast<unsigned char>(phonemes[i]))) {
                std::size_t j = i;
                while (j < phonemes.size() && std::isdigit(static_cast<unsigned char>(phonemes[j]))) ++j;
                heard.push_back(phonemes.substr(i, j - i));
                i = j;
            } else {
                ++i;
            }
        }
        std::string tones;
        // Collects one tone digit, 1 to 5, per syllable from the pinyin. Tones 3 then 1 give "31",
        // so espeak must produce two digit runs: the first 21, 214 or 35, the second 55.
        for (const char c : row.pinyin) {
            if (c >= '1' && c <= '5') tones += c;
        }
        ASSERT_EQ(heard.size(), tones.size()) << row.caption << ": espeak read " << phonemes;
        for (std::size_t i = 0; i < tones.size(); ++i) {
            EXPECT_TRUE(contours.at(tones[i]).count(heard[i]))
                << row.caption << " syllable " << i + 1 << ": tone " << tones[i] << " heard as " << heard[i];
        }
    }
}

}  // namespace
