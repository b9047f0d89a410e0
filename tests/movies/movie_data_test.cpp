// The data a movie is made from: pinyin, the reviewed table, the default lists, the stroke data
// and the voice's MP3 frames.
#include <gtest/gtest.h>

#include <QFile>
#include <fstream>

#include "content/movies/moviedata.h"
#include "content/movies/voice.h"
#include "platform/failure/failure.h"
#include "movies/movie_fixture.h"
#include "support/temp_app_folder.h"

using namespace kiwaro;
using namespace kiwaro::movies;
using kiwaro::testing::SourceDir;
using kiwaro::movies::fixture::StrokeData;

namespace {


// Each call overwrites characters.tsv in the folder with the text and returns its path.
std::filesystem::path WriteTable(const kiwaro::testing::TempAppFolder& folder, const std::string& text) {
    const auto file = folder / "characters.tsv";
    std::ofstream(file) << text;
    return file;
}

// Runs f, which must refuse its input with a Failure whose description holds `why`.
template <typename F>
void ExpectRefused(F f, const char* why, const std::string& input) {
    // If f returns, the input is reported as accepted; exceptions other than Failure are not
    // caught here and fail the test.
    try {
        f();
        ADD_FAILURE() << "accepted: " << input;
    } catch (const Failure& e) {
        EXPECT_TRUE(e.description().contains(QString::fromUtf8(why))) << e.what();
    }
}

}  // namespace

// Tone marks become digits, an unmarked syllable takes 5, ü is kept, and a final 儿化 r is dropped
// while a syllable "ér" of its own stays.
TEST(NumberedPinyin, TurnsMarksIntoToneNumbers) {
    const std::pair<const char*, const char*> cases[] = {
        {"mǐ", "mi3"}, {"mǐ fàn", "mi3 fan4"}, {"lǜ", "lü4"}, {"de", "de5"},
        {"nǚ ér", "nü3 er2"}, {"zhuàng", "zhuang4"}, {"yī", "yi1"}, {"shén me", "shen2 me5"},
        // The voice says a 儿化 syllable as one syllable: its r alone would be a separate "er".
        {"yī diǎnr", "yi1 dian3"}, {"huār", "hua1"}, {"zhèr", "zhe4"}, {"xiǎo gǒur", "xiao3 gou3"}, {"ér", "er2"},
        // The nasal interjections carry the mark on the consonant.
        {"ǹg", "ng4"}, {"ńg", "ng2"}, {"ňg hǎo", "ng3 hao3"}, {"ḿ", "m2"},
    };
    for (const auto& [marked, numbered] : cases) {
        EXPECT_EQ(NumberedPinyin(QString::fromUtf8(marked)), QString::fromUtf8(numbered)) << marked;
    }
}

TEST(NumberedPinyin, RefusesWhatIsNotPinyin) {
    // Refused input includes an already numbered syllable, a capital, a double space, an empty
    // string, markup, and a consonant-marked syllable run into another.
    for (const char* bad : {"mi3", "Mǐ", "mǐ  fàn", "", "mǐà", "<break/>", "abcdefgh", "ǹgà"}) {
        EXPECT_THROW(NumberedPinyin(QString::fromUtf8(bad)), Failure) << bad;
    }
}

// Gives one syllable per character; the 儿 of a 儿化 syllable gets an empty string, while 儿 with a
// syllable of its own keeps it.
TEST(CharacterSyllables, PairEachCharacterWithItsSyllable) {
    const std::tuple<const char*, const char*, QStringList> cases[] = {
        {"米饭", "mǐ fàn", {QStringLiteral("mǐ"), QStringLiteral("fàn")}},
        {"一点儿", "yī diǎnr", {QStringLiteral("yī"), QStringLiteral("diǎnr"), QString()}},
        {"女儿", "nǚ ér", {QStringLiteral("nǚ"), QStringLiteral("ér")}},       // 儿 with a syllable of its own
        {"花儿", "huā ér", {QStringLiteral("huā"), QStringLiteral("ér")}},
        {"哪儿", "nǎr", {QStringLiteral("nǎr"), QString()}},
    };
    for (const auto& [word, pinyin, syllables] : cases) {
        EXPECT_EQ(CharacterSyllables(QString::fromUtf8(word), QString::fromUtf8(pinyin)), syllables) << word;
    }
    // Every mismatch between character and syllable counts is refused, including a stray ér and an
    // r without its 儿.
    const std::pair<const char*, const char*> bad[] = {
        {"一点儿", "yī diǎn"}, {"一点", "yī diǎnr"}, {"一点儿", "yī diǎnr ér"}, {"米饭", "mǐ"}, {"米", "mǐ fàn"},
    };
    for (const auto& [word, pinyin] : bad) {
        EXPECT_THROW(CharacterSyllables(QString::fromUtf8(word), QString::fromUtf8(pinyin)), Failure) << word << " " << pinyin;
    }
}

TEST(CharacterTable, TheCommittedTableCoversEveryListEntry) {
    const CharacterTable table(SourceDir() / "content" / "movies" / "characters.tsv");
    int entries = 0;
    // Reads the six default lists qmt01 to qmt06 and resolves every entry by character and
    // occurrence; 2633 is the total over all six.
    for (int grade = 1; grade <= 6; ++grade) {
        const auto list = ReadDefaultList(SourceDir() / "config" / ("qmt0" + std::to_string(grade) + ".ini"));
        for (const ListEntry& e : list) {
            const CharacterLine& line = table.For(e.character, e.occurrence);
            EXPECT_EQ(line.character, e.character);
            EXPECT_LE(line.words.size(), 2u);
            ++entries;
        }
    }
    EXPECT_EQ(entries, 2633);
}

TEST(CharacterTable, ASecondLineServesTheSecondId) {
    kiwaro::testing::TempAppFolder folder;
    // A comment line, two lines for 米 and one for 一; the empty word fields give the second 米 line
    // one word.
    const auto file = WriteTable(folder,
        "# comment\n"
        "米\tmǐ\tmi3\t玉米\tyù mǐ\t厘米\tlí mǐ\n"
        "米\tmǐ\tmi3\t米饭\tmǐ fàn\t\t\n"
        "一\tyī\tyi1\t\t\t\t\n");
    const CharacterTable table(file);
    EXPECT_EQ(table.For(QStringLiteral("米"), 0).words[0].word, QStringLiteral("玉米"));
    EXPECT_EQ(table.For(QStringLiteral("米"), 1).words[0].word, QStringLiteral("米饭"));
    EXPECT_EQ(table.For(QStringLiteral("米"), 1).words.size(), 1u);
    // A character with a single line serves any occurrence, here occurrence 1.
    EXPECT_EQ(table.For(QStringLiteral("一"), 1).reading, QStringLiteral("yī"));  // one line serves all
    EXPECT_THROW(table.For(QStringLiteral("二"), 0), Failure);
}

TEST(CharacterTable, AMalformedLineIsNamedByItsNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"米\tmǐ\tmi3\t玉米\tyù mǐ\n", "7 tab-separated fields"},
        {"米饭\tmǐ\tmi3\t\t\t\t\n", "one character"},
        {"米\tmi\tmi3\t玉米\t\t\t\n", "needs its pinyin"},
        {"米\tmǐ\tmi3\t玉米\tyù\t\t\n", "one pinyin syllable a character"},
        {"米\tmǐ\tmi\t\t\t\t\n", "voice reading"},
        {"米\tmǐ3\tmi3\t\t\t\t\n", "not a pinyin syllable"},
        {"点\tdiǎnr\tdian3\t\t\t\t\n", "one syllable without 儿化"},
        {"米\tmǐ fàn\tmi3\t\t\t\t\n", "one syllable without 儿化"},
    };
    for (const auto& [row, why] : cases) {
        kiwaro::testing::TempAppFolder folder;
        const auto file = WriteTable(folder, std::string("# header\n") + row);
        ExpectRefused([&] { CharacterTable table(file); }, "line 2", row);
        ExpectRefused([&] { CharacterTable table(file); }, why, row);
    }
}

TEST(DefaultList, EntriesComeInIdOrderAndCountRepeats) {
    const auto grade1 = ReadDefaultList(SourceDir() / "config" / "qmt01.ini");
    // Entries are sorted by id even where the file is not, and each repeat of a character counts
    // up its occurrence: 米 at 121 is 0, at 336 is 1.
    ASSERT_EQ(grade1.size(), 349u);
    EXPECT_EQ(grade1[4].id, 105);  // the file lists 106 before 105
    EXPECT_EQ(grade1[4].character, QStringLiteral("木"));
    std::vector<std::pair<int, int>> rice;
    for (const ListEntry& e : grade1) {
        if (e.character == QStringLiteral("米")) rice.emplace_back(e.id, e.occurrence);
    }
    EXPECT_EQ(rice, (std::vector<std::pair<int, int>>{{121, 0}, {336, 1}}));
    // Lines with leading spaces still parse, starting at id 101.
    const auto grade3 = ReadDefaultList(SourceDir() / "config" / "qmt03.ini");  // leading spaces
    EXPECT_EQ(grade3.front().id, 101);
    EXPECT_EQ(grade3.size(), 575u);
}

TEST(StrokeData, ReadsOutlinesAndMediansInOrder) {
    const auto ten = ReadStrokes(StrokeData(), QStringLiteral("十"));
    ASSERT_EQ(ten.size(), 2u);
    // The first stroke of 十 is the horizontal: its median runs left to right.
    EXPECT_LT(ten[0].median.front().x(), ten[0].median.back().x());
    EXPECT_LT(ten[1].median.front().y(), ten[1].median.back().y());  // then the vertical, top down
    const QRectF box = ten[0].outline.boundingRect().united(ten[1].outline.boundingRect());
    // Both outlines lie within 0 to 1024 vertically.
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.bottom(), 1024);
    // A character with no stroke data is refused.
    EXPECT_THROW(ReadStrokes(StrokeData(), QStringLiteral("A")), Failure);
}

TEST(StrokeData, ADamagedFileIsRefused) {
    kiwaro::testing::TempAppFolder folder;
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "not JSON"},
        {R"({"strokes": ["M 0 0 L 10 10 Z"], "medians": []})", "1 outlines and 0 medians"},
        {R"({"strokes": ["M 0 0 X 10 10 Z"], "medians": [[[0,0],[9,9]]]})", "unknown path command"},
        {R"({"strokes": ["M 0 0 L 10"], "medians": [[[0,0],[9,9]]]})", "cut path"},
        {R"({"strokes": ["M 0 0 L 10 10 Z"], "medians": [[[0,0]]]})", "empty stroke 1"},
    };
    for (const auto& [json, why] : cases) {
        // Each case overwrites the same 字.json before reading it back.
        std::ofstream(folder / "字.json") << json;
        ExpectRefused([&] { ReadStrokes(folder.path(), QStringLiteral("字")); }, why, json);
    }
}

TEST(StrokeOrders, ReorderOutlinesWithTheirMedians) {
    kiwaro::testing::TempAppFolder folder;
    // The correction "1 0" swaps the two strokes; each outline must move with its own median.
    std::ofstream(folder / "order.tsv") << "# corrections\n十\t1 0\n";
    const auto data = ReadStrokes(StrokeData(), QStringLiteral("十"));
    const auto corrected = ReadStrokes(StrokeData(), QStringLiteral("十"), StrokeOrders(folder / "order.tsv"));
    ASSERT_EQ(corrected.size(), 2u);
    EXPECT_EQ(corrected[0].outline, data[1].outline);
    EXPECT_EQ(corrected[0].median, data[1].median);
    EXPECT_EQ(corrected[1].median, data[0].median);
    // The committed corrections each name every stroke of their character once.
    const StrokeOrders committed(SourceDir() / "content/movies/stroke_order.tsv");
    // Each committed correction must yield as many strokes as the order names.
    for (const char* c : {"肠", "盖", "滚", "翰"}) {
        ASSERT_NE(committed.For(QString::fromUtf8(c)), nullptr) << c;
        EXPECT_EQ(ReadStrokes(StrokeData(), QString::fromUtf8(c), committed).size(), committed.For(QString::fromUtf8(c))->size());
    }
}

TEST(StrokeOrders, AWrongCorrectionIsRefused) {
    const std::pair<const char*, const char*> files[] = {
        {"十 1 0\n", "line 1: expected a character"},
        {"十\t1 x\n", "\"x\" is not a stroke number"},
        {"十\t1 -1\n", "\"-1\" is not a stroke number"},
        {"十\t0 1\n十\t1 0\n", "line 2: 十 stands twice"},
    };
    for (const auto& [text, why] : files) {
        kiwaro::testing::TempAppFolder folder;
        std::ofstream(folder / "order.tsv") << text;
        ExpectRefused([&] { StrokeOrders orders(folder / "order.tsv"); }, why, text);
    }
    // An order that does not name each stroke once: too few, too many, one twice, one out of range.
    for (const char* order : {"0", "0 1 1", "1 1", "0 2"}) {
        kiwaro::testing::TempAppFolder folder;
        std::ofstream(folder / "order.tsv") << "十\t" << order << "\n";
        EXPECT_THROW(ReadStrokes(StrokeData(), QStringLiteral("十"), StrokeOrders(folder / "order.tsv")), Failure) << order;
    }
    EXPECT_THROW(StrokeOrders(SourceDir() / "no-such-file.tsv"), Failure);
}

namespace {

// An MPEG-2 layer III mono frame at 22050 Hz and 32 kbit/s: 72 * 32000 / 22050 = 104 bytes.
QByteArray Frame() {
    // Only the 4-byte header is set; the rest of the frame stays zero.
    QByteArray f(104, 0);
    f[0] = char(0xff);
    f[1] = char(0xf3);  // MPEG 2, layer III, no CRC
    f[2] = char(0x40);  // 32 kbit/s, 22050 Hz, no padding
    f[3] = char(0xc0);  // mono
    return f;
}

}  // namespace

TEST(VoiceFrames, TagsAndJunkAreLeftOut) {
    // An ID3 header whose size field declares the 5 bytes "abcde"; then two frames split by junk
    // and a trailing "TAG", all of which must be skipped.
    QByteArray id3("ID3\x03\x00\x00\x00\x00\x00\x05" "abcde", 15);
    const QByteArray file = id3 + Frame() + QByteArray("junk") + Frame() + QByteArray("TAG");
    const swf::DefineSound s = SoundFromMp3(file, 7);
    EXPECT_EQ(s.id, 7);
    // Rate code 2 is the SWF code for 22 kHz.
    EXPECT_EQ(s.rate, 2);
    EXPECT_FALSE(s.stereo);
    // Each MPEG-2 layer III frame holds 576 samples, so two frames give 1152.
    EXPECT_EQ(s.sample_count, 2u * 576);
    EXPECT_EQ(s.data.size(), 2u + 2 * 104);  // the seek samples, then the two frames
    // Byte 2 is the first frame's sync byte, right after the two seek-sample bytes.
    EXPECT_EQ(s.data[2], std::byte{0xff});
}

TEST(VoiceFrames, NoFrameOrAStereoFrameIsRefused) {
    // A file with no frame at all, a frame cut to 100 bytes and a stereo frame (channel bits 0)
    // are each refused.
    EXPECT_THROW(SoundFromMp3(QByteArray("ID3 nothing here"), 1), Failure);
    EXPECT_THROW(SoundFromMp3(Frame().left(100), 1), Failure);  // cut short
    QByteArray stereo = Frame();
    stereo[3] = 0;
    EXPECT_THROW(SoundFromMp3(stereo, 1), Failure);
}
