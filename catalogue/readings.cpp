/*
 * Parses the tab-separated reading table into a map keyed by character and answers lookups from
 * one program-wide instance. ProgramReadings builds that instance from the resource "WORDS" 101 on
 * its first call, and FindReading goes through it.
 */
#include "catalogue/readings.h"

#include <QStringList>
#include <memory>

#include "platform/failure/failure.h"
#include "platform/resources/resources.h"

namespace kiwaro {

ReadingTable::ReadingTable(std::span<const std::byte> text) {
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size()));
    int number = 0;
    for (const QString& raw : all.split(QLatin1Char('\n'))) {
        ++number;
        // The trailing carriage return is dropped so that a table saved with CRLF line ends parses
        // the same as one with LF.
        const QString row = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
        if (row.isEmpty() || row.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = row.split(QLatin1Char('\t'));
        // The line number counts every line, blanks and "#" lines included, so the error names the
        // line as an editor shows it.
        const auto character = f[0].toUcs4();
        if (f.size() != 7 || character.size() != 1) {
            throw Failure(QStringLiteral("读音表第 %1 行已损坏").arg(number));
        }
        // try_emplace leaves an existing entry alone, so the first line for a character wins.
        // Fields 1, 3, 4, 5 and 6 are stored, and field 2 is not.
        readings_.try_emplace(character[0], CharacterReading{f[1], f[3], f[4], f[5], f[6]});
    }
}

const CharacterReading* ReadingTable::Find(char32_t character) const {
    const auto it = readings_.find(character);
    return it == readings_.end() ? nullptr : &it->second;
}

const ReadingTable& ProgramReadings() {
    // A function-local static is built once, on first use. If the constructor throws, the static
    // stays uninitialised and the next call tries again.
    static const std::unique_ptr<const ReadingTable> table = [] {
        const auto bytes = resources::Find("WORDS", 101);
        return std::make_unique<const ReadingTable>(bytes ? ReadingTable(*bytes) : ReadingTable());
    }();
    return *table;
}

const CharacterReading* FindReading(char32_t character) { return ProgramReadings().Find(character); }

}  // namespace kiwaro
