#pragma once
// What a set of practice sheets is made of: the characters a parent chooses in the record
// window, with their readings and outlines.
#include <QString>
#include <QStringList>
#include <functional>

#include "sheets/practice_sheet.h"

namespace kiwaro::sheets {

enum class SheetChoice {
    Grade,     // the grade shown, in list order
    Learning,  // of the grade shown, only those 学习中
    Hardest,   // the hardest characters, hardest first
};

// The characters of the choice: each once, in the order given, at most kMostCharacters.
// `grade` is the grade's list; `learning` says whether a character is 学习中; `hardest` is the
// record's hardest characters.
QStringList ChooseCharacters(SheetChoice choice, const QStringList& grade, const std::function<bool(const QString&)>& learning,
                             const QStringList& hardest);

// The sheet entries of the characters: their readings and outlines from the program's tables
// (none for a character a table lacks).
std::vector<SheetCharacter> SheetCharactersOf(const QStringList& characters);

}  // namespace kiwaro::sheets
