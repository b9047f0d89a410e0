/*
 * Turns a parent's choice into sheet entries. ChooseCharacters filters and caps the source list,
 * and SheetCharactersOf pairs each chosen character with its reading and outlines, both looked up
 * by the character's first code point.
 */
#include "sheets/sheet_set.h"

#include <QSet>

#include "catalogue/readings.h"

namespace kiwaro::sheets {

QStringList ChooseCharacters(SheetChoice choice, const QStringList& grade, const std::function<bool(const QString&)>& learning,
                             const QStringList& hardest) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& c : choice == SheetChoice::Hardest ? hardest : grade) {
        if (out.size() == kMostCharacters) break;
        if (c.isEmpty() || seen.contains(c)) continue;  // a list may hold a character twice
        if (choice == SheetChoice::Learning && !learning(c)) continue;
        seen.insert(c);
        out << c;
    }
    return out;
}

std::vector<SheetCharacter> SheetCharactersOf(const QStringList& characters) {
    std::vector<SheetCharacter> out;
    for (const QString& c : characters) {
        // A character outside the basic plane takes two UTF-16 units, so the key is its first
        // UCS-4 code point; an empty string gives 0.
        const char32_t code = c.toUcs4().value(0);
        const CharacterReading* reading = FindReading(code);
        out.push_back({c, reading ? reading->reading : QString(), strokes::ProgramOutlines().Find(code)});
    }
    return out;
}

}  // namespace kiwaro::sheets
