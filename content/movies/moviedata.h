#pragma once
// What one character movie is made from: the reviewed table line, the list entry and the stroke
// data of hanzi-writer-data.
#include <QPainterPath>
#include <QPointF>
#include <QString>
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
};

// characters.tsv: lines keyed by character; a character may have a second line for its second id.
// Throws Failure naming the line when a field is malformed.
class CharacterTable {
public:
    explicit CharacterTable(const std::filesystem::path& file);
    // The line for the n-th occurrence (0-based) of the character in the lists; a character with
    // one line uses it for every occurrence. Throws Failure when the character has no line.
    const CharacterLine& For(const QString& character, int occurrence) const;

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

// The strokes of a character in writing order, from <dataFolder>/<character>.json.
// Throws Failure when the file is missing or damaged.
std::vector<Stroke> ReadStrokes(const std::filesystem::path& dataFolder, const QString& character);
// The bytes of that file (for the content cache key).
QByteArray StrokeFileBytes(const std::filesystem::path& dataFolder, const QString& character);

// "mǐ fàn" -> "mi3 fan4"; no mark is the neutral tone, 5. Throws Failure on a syllable that is
// not pinyin.
QString NumberedPinyin(const QString& marked);

}  // namespace kiwaro::movies
