#pragma once
// What one character movie is made from: the reviewed table line, the list entry and the stroke
// data of hanzi-writer-data.
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <map>
#include <vector>

namespace kiwaro::movies {

struct ExampleWord {
    QString word;    // "米饭"
    QString pinyin;  // "mǐ fàn", one syllable per space
};

struct CharacterLine {
    QString character;
    QString reading;  // "mǐ"
    QString voice;    // "mi3"
    std::vector<ExampleWord> words;  // none to two
    QString text;     // the line as it stands in the table
    int number = 0;   // its line number in the table, from 1
};

// characters.tsv: lines keyed by character; a character may have a second line for its second id.
// Throws Failure naming the line when a field is malformed.
class CharacterTable {
public:
    explicit CharacterTable(const std::filesystem::path& file);
    // The line for the n-th occurrence (0-based) of the character in the lists; a character with
    // one line uses it for every occurrence. Throws Failure when the character has no line.
    const CharacterLine& For(const QString& character, int occurrence) const;
    // Every line, in table order.
    std::vector<const CharacterLine*> All() const;

private:
    std::map<QString, std::vector<CharacterLine>> lines_;
};

struct ListEntry {
    int id = 0;
    QString character;
    int occurrence = 0;  // how many earlier entries of the same list hold the same character
};

// The entries of a default list file (GBK, "id,character" records), in ascending id order.
std::vector<ListEntry> ReadDefaultList(const std::filesystem::path& file);

struct Stroke {
    QPainterPath outline;         // in the data's units: a 1024 box, y down, top at 0
    std::vector<QPointF> median;  // the pen's way from the stroke's start to its end
};

// Corrections to the stroke data's writing order, one line a character: the character, a tab, and
// the data's stroke indices (from 0) in the order a teacher writes them, e.g. "肠\t0 1 2 3 5 4 6".
// Lines starting with # are comments. Throws Failure naming the line when one is malformed.
class StrokeOrders {
public:
    StrokeOrders() = default;
    explicit StrokeOrders(const std::filesystem::path& file);
    // The corrected order of a character, or null when its data's order stands.
    const std::vector<int>* For(const QString& character) const;

private:
    std::map<QString, std::vector<int>> orders_;
};

// The strokes of a character in writing order, from <dataFolder>/<character>.json, reordered
// (outlines with their medians) where `orders` corrects the data. Throws Failure when the file is
// missing or damaged, or when the correction does not name each of its strokes once.
std::vector<Stroke> ReadStrokes(const std::filesystem::path& dataFolder, const QString& character,
                                const StrokeOrders& orders = {});
// The bytes of that file (for the content cache key).
QByteArray StrokeFileBytes(const std::filesystem::path& dataFolder, const QString& character);

struct Syllable {
    QString sound;        // "dian": the letters without tone mark and without a 儿化 r
    int tone = 5;         // 1 to 4; 5 is the neutral tone (no mark)
    bool erhua = false;   // "diǎnr": the r of a 儿化 syllable, which also covers the next 儿
};

// One marked syllable: "diǎnr" -> {"dian", 3, true}. Throws Failure when it is not pinyin.
Syllable ParseSyllable(const QString& marked);

// The text the voice speaks: "mǐ fàn" -> "mi3 fan4", "mā ma" -> "ma1 ma5". The pinyin voice has
// no r-coloured finals and says a lone r as a syllable "er" of its own, so a 儿化 syllable is
// spoken as its syllable: "yī diǎnr" -> "yi1 dian3". Throws Failure on what is not pinyin.
QString NumberedPinyin(const QString& marked);

// The syllable of each character of a word: "一点儿", "yī diǎnr" -> {"yī", "diǎnr", ""}; a 儿化
// syllable covers the 儿 after its character, which gets none. Throws Failure when the syllables
// and the characters do not pair up.
QStringList CharacterSyllables(const QString& word, const QString& pinyin);

}  // namespace kiwaro::movies
