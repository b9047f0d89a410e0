/*
 * Picks a sheet's characters from one source list: each non-empty character is kept once, in list
 * order, and the list stops at kMostCharacters.
 */
#include "sheets/sheet_choice.h"

#include <QSet>

#include "sheets/practice_sheet.h"

namespace kiwaro::sheets {

QStringList ChooseCharacters(SheetChoice choice, const QStringList& grade, const std::function<bool(const QString&)>& learning,
                             const QStringList& hardest) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& c : choice == SheetChoice::Hardest ? hardest : grade) {
        // Checked first, so a full list ends the loop without calling learning again.
        if (out.size() == kMostCharacters) break;
        if (c.isEmpty() || seen.contains(c)) continue;  // a list may hold a character twice
        if (choice == SheetChoice::Learning && !learning(c)) continue;
        seen.insert(c);
        out << c;
    }
    return out;
}

}  // namespace kiwaro::sheets
