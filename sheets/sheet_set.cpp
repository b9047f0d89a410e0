#include "sheets/sheet_set.h"

#include <QSet>

#include "child/child.h"
#include "platform/fileattr/fileattr.h"
#include "platform/text/textfile.h"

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

std::vector<SheetCharacter> SheetCharactersOf(const QStringList& characters, const std::function<QString(const QString&)>& reading) {
    std::vector<SheetCharacter> out;
    for (const QString& c : characters) out.push_back({c, reading(c), strokes::ProgramOutlines().Find(c.toUcs4().value(0))});
    return out;
}

SheetHeading TodaysHeading() {
    const std::filesystem::path nameFile = child::ApplicationFolder() / "config" / "name.ini";
    return {fileattr::IsOrdinaryFile(nameFile) ? text::ReadFirstField(nameFile) : QString(), QDate::currentDate()};
}

}  // namespace kiwaro::sheets
