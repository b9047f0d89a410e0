#pragma once
// Every listed character's reading and its two example words, as the movies show and speak them:
// the reviewed table content/movies/characters.tsv, carried by the program as "WORDS" 101.
#include <QString>
#include <cstddef>
#include <map>
#include <span>

namespace kiwaro {

struct CharacterReading {
    QString reading;                      // with tone marks: "dà"
    QString firstWord, firstWordPinyin;   // "大家", "dà jiā" (empty when the line has none)
    QString secondWord, secondWordPinyin;
};

class ReadingTable {
public:
    ReadingTable() = default;
    // The table's UTF-8 text: lines of seven tab-separated fields, "#" lines are comments. A
    // character with two lines (for its second place in the lists) answers with its first.
    // Throws Failure naming the line when one has not seven fields or no single character.
    explicit ReadingTable(std::span<const std::byte> text);
    // Null when the table does not hold the character.
    const CharacterReading* Find(char32_t character) const;
    std::size_t size() const { return readings_.size(); }

private:
    std::map<char32_t, CharacterReading> readings_;
};

// The table among the program's resources, read once; an empty table when the program carries
// none. Throws Failure when it is damaged.
const ReadingTable& ProgramReadings();
// ProgramReadings().Find(character).
const CharacterReading* FindReading(char32_t character);

}  // namespace kiwaro
