#pragma once
// Which characters a set of practice sheets takes, as a parent chooses them in the record window.
#include <QString>
#include <QStringList>
#include <functional>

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

}  // namespace kiwaro::sheets
