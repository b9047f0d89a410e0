/*
 * Reads the lesson data files and checks them: the tab-separated character table, the list of
 * movie ids, the stroke order overrides and each character's JSON stroke data. ParseSyllable
 * parses tone-marked pinyin, and the table checks, NumberedPinyin and CharacterSyllables all build
 * on it. Each reader throws a Failure naming the file, line or character instead of skipping bad
 * input. Stroke outlines and medians are flipped to y-down coordinates, then reordered by
 * StrokeOrders when it has a line for the character.
 */
#include "content/movies/moviedata.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "platform/failure/failure.h"
#include "platform/text/gbk.h"
#include "platform/text/textfile.h"

namespace kiwaro::movies {
namespace {

[[noreturn]] void Fail(const QString& why) { throw Failure(why); }

QString PathText(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// The letters that carry a tone mark, each with its marks from firstTone on. The nasal
// interjections (嗯 ńg ňg ǹg, 呣 ḿ) carry theirs on the consonant, which has no first-tone letter.
struct MarkedLetter {
    QString marks;
    QChar plain;
    // The tone of the mark at position t in marks is firstTone + t.
    int firstTone;
};
const MarkedLetter kMarked[] = {
    {QStringLiteral("āáǎà"), u'a', 1}, {QStringLiteral("ēéěè"), u'e', 1}, {QStringLiteral("īíǐì"), u'i', 1},
    {QStringLiteral("ōóǒò"), u'o', 1}, {QStringLiteral("ūúǔù"), u'u', 1}, {QStringLiteral("ǖǘǚǜ"), u'ü', 1},
    {QStringLiteral("ńňǹ"), u'n', 2},  {QStringLiteral("ḿ"), u'm', 2},
};

// Calls take(row, line number, bad) for each line of a UTF-8 data file that is neither empty nor a
// # comment; bad(why) throws a Failure that names the file and the line.
template <typename Take>
void ForEachDataLine(const std::filesystem::path& file, const QString& what, Take take) {
    QFile f(PathText(file));
    // Rows are split on newlines only, and empty rows and rows starting with # are skipped. n + 1
    // keeps reported line numbers 1-based.
    if (!f.open(QIODevice::ReadOnly)) Fail(QStringLiteral("Cannot read the %1 %2").arg(what, PathText(file)));
    const QStringList rows = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (int n = 0; n < rows.size(); ++n) {
        const QString& row = rows[n];
        if (row.isEmpty() || row.startsWith(QLatin1Char('#'))) continue;
        auto bad = [&](const QString& why) {
            Fail(QStringLiteral("%1 line %2: %3").arg(PathText(file)).arg(n + 1).arg(why));
        };
        take(row, n + 1, bad);
    }
}

}  // namespace

// Each marked letter found is replaced by its plain letter and sets the tone. A second mark fails,
// because tone 5 is taken as meaning no mark has been seen yet. For example, nǚr becomes sound nür
// with tone 1 + 2 = 3, and then sound nü with erhua set. ńg becomes ng with tone 2.
Syllable ParseSyllable(const QString& marked) {
    Syllable s;
    s.sound = marked;
    for (const MarkedLetter& letter : kMarked) {
        for (int t = 0; t < letter.marks.size(); ++t) {
            int at = s.sound.indexOf(letter.marks[t]);
            if (at >= 0) {
                if (s.tone != 5) Fail(QStringLiteral("\"%1\" has two tone marks").arg(marked));
                s.sound[at] = letter.plain;
                s.tone = letter.firstTone + t;
            }
        }
    }
    static const QRegularExpression syllable(QStringLiteral("^[a-zü]{1,6}$"));
    // "er" is a syllable of its own; any other syllable may take the r of 儿化.
    if (s.sound.size() > 2 && s.sound.endsWith(QLatin1Char('r'))) {
        s.sound.chop(1);
        s.erhua = true;
    }
    // After removing the marks and the r, what is left must be 1 to 6 letters from a-z and ü.
    if (!syllable.match(s.sound).hasMatch()) Fail(QStringLiteral("\"%1\" is not a pinyin syllable").arg(marked));
    return s;
}

// Space-separated marked syllables become numbered ones: mǐ fàn gives mi3 fan4. An erhua r is
// dropped, so nǚr gives nü3.
QString NumberedPinyin(const QString& marked) {
    QStringList out;
    for (const QString& part : marked.split(QLatin1Char(' '))) {
        const Syllable s = ParseSyllable(part);
        out << s.sound + QString::number(s.tone);
    }
    return out.join(QLatin1Char(' '));
}

// Pairs each character with a syllable, and a 儿 after an erhua syllable gets an empty string. For
// example, 花儿 with huār gives {huār, ""}.
QStringList CharacterSyllables(const QString& word, const QString& pinyin) {
    const QStringList syllables = pinyin.split(QLatin1Char(' '));
    const QList<uint> characters = word.toUcs4();
    constexpr uint kEr = 0x513f;  // 儿
    QStringList out;
    int next = 0;
    bool open = false;  // the last syllable was 儿化 and has not met its 儿 yet
    for (const uint c : characters) {
        if (open && c == kEr) {
            out << QString();
            open = false;
            continue;
        }
        // A character other than 儿 after an erhua syllable, or running out of syllables, stops the
        // walk, and the check below then fails.
        if (open || next >= syllables.size()) break;
        out << syllables[next];
        open = ParseSyllable(syllables[next++]).erhua;
    }
    if (open || next != syllables.size() || out.size() != characters.size()) {
        Fail(QStringLiteral("\"%1\" needs one pinyin syllable a character (a 儿化 syllable also covers its 儿)").arg(word));
    }
    return out;
}

CharacterTable::CharacterTable(const std::filesystem::path& file) {
    static const QRegularExpression voice(QStringLiteral("^[a-zü]{1,6}[1-5]$"));
    // Fields are: character, reading, voice, then up to two word/pinyin pairs in fields 3-4 and
    // 5-6. An empty pair is skipped.
    ForEachDataLine(file, QStringLiteral("character table"), [&](const QString& row, int number, auto bad) {
        const QStringList f7 = row.split(QLatin1Char('\t'));
        if (f7.size() != 7) bad(QStringLiteral("expected 7 tab-separated fields, found %1").arg(f7.size()));
        CharacterLine line;
        line.character = f7[0];
        line.reading = f7[1];
        line.voice = f7[2];
        line.text = row;
        // One code point, so a character outside the BMP still counts as one.
        if (line.character.toUcs4().size() != 1) bad(QStringLiteral("the first field must be one character"));
        line.number = number;
        if (line.reading.contains(QLatin1Char(' '))) bad(QStringLiteral("the reading must be one syllable without 儿化"));
        Syllable headline;
        // A Failure from the parser is rethrown through bad, so the message gains the file and
        // line.
        try {
            headline = ParseSyllable(line.reading);
        } catch (const Failure& e) {
            bad(e.description());
        }
        if (headline.erhua) bad(QStringLiteral("the reading must be one syllable without 儿化"));
        if (!voice.match(line.voice).hasMatch()) bad(QStringLiteral("the voice reading must be like \"mi3\""));
        for (int w = 3; w < 7; w += 2) {
            if (f7[w].isEmpty() != f7[w + 1].isEmpty()) bad(QStringLiteral("a word needs its pinyin"));
            if (f7[w].isEmpty()) continue;
            ExampleWord word{f7[w], f7[w + 1]};
            try {
                CharacterSyllables(word.word, word.pinyin);
            } catch (const Failure& e) {
                bad(e.description());
            }
            line.words.push_back(word);
        }
        // A character may have several lines. They are kept in file order, which For selects by
        // occurrence.
        lines_[line.character].push_back(line);
    });
}

// Returns pointers into lines_, valid while the table lives. They are ordered by their line in the
// file, not by character.
std::vector<const CharacterLine*> CharacterTable::All() const {
    std::vector<const CharacterLine*> all;
    for (const auto& [character, lines] : lines_) {
        for (const CharacterLine& line : lines) all.push_back(&line);
    }
    std::sort(all.begin(), all.end(), [](const CharacterLine* a, const CharacterLine* b) { return a->number < b->number; });
    return all;
}

const CharacterLine& CharacterTable::For(const QString& character, int occurrence) const {
    auto it = lines_.find(character);
    if (it == lines_.end()) Fail(QStringLiteral("The character table has no line for %1").arg(character));
    const auto& all = it->second;
    // An occurrence past the last line for the character falls back to the last line.
    return all[std::min<std::size_t>(static_cast<std::size_t>(occurrence), all.size() - 1)];
}

std::vector<ListEntry> ReadDefaultList(const std::filesystem::path& file) {
    text::FieldReader reader(text::ReadFileBytes(file));
    std::vector<ListEntry> entries;
    std::map<QString, int> seen;
    while (!reader.AtEnd()) {
        auto id = reader.Next();
        auto character = reader.Next();
        // Fields come in id, character pairs, so an odd count fails.
        if (!id || !character) Fail(QStringLiteral("%1 ends after an id").arg(PathText(file)));
        bool ok = false;
        int number = id->toInt(&ok);
        if (!ok) Fail(QStringLiteral("%1: \"%2\" is not a movie id").arg(PathText(file), *id));
        entries.push_back({number, *character, 0});
    }
    std::sort(entries.begin(), entries.end(), [](const ListEntry& a, const ListEntry& b) { return a.id < b.id; });
    // Occurrence counts the earlier entries, in id order, for the same character. Ids 2 and 5 both
    // for 米 give occurrences 0 and 1, which match CharacterTable::For.
    for (ListEntry& e : entries) e.occurrence = seen[e.character]++;
    return entries;
}

QByteArray StrokeFileBytes(const std::filesystem::path& dataFolder, const QString& character) {
    // The file name is the character itself, in UTF-8, plus .json.
    QFile f(PathText(dataFolder / (character.toStdString() + ".json")));
    if (!f.open(QIODevice::ReadOnly)) Fail(QStringLiteral("No stroke data for %1 in %2").arg(character, PathText(dataFolder)));
    return f.readAll();
}

namespace {

// The outline's SVG path: M, L, Q, C and Z with absolute coordinates, y up with the baseline at
// 900 - 1024; turned here to y down with the top of the box at 0.
QPainterPath ParseOutline(const QString& d, const QString& character) {
    const QStringList tokens = d.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    int i = 0;
    auto number = [&]() {
        // Each command reads its exact count of numbers, and a path that ends mid-command fails
        // here.
        if (i >= tokens.size()) Fail(QStringLiteral("The stroke data of %1 has a cut path").arg(character));
        bool ok = false;
        double v = tokens[i++].toDouble(&ok);
        if (!ok) Fail(QStringLiteral("The stroke data of %1 has a bad number").arg(character));
        return v;
    };
    auto point = [&]() {
        double x = number();
        double y = number();
        // The flip maps data y 900 to 0 and data y -124 to 1024, which puts the 1024-unit box at
        // 0..1024 going down.
        return QPointF(x, 900.0 - y);
    };
    while (i < tokens.size()) {
        const QString op = tokens[i++];
        if (op == QLatin1String("M")) {
            path.moveTo(point());
        } else if (op == QLatin1String("L")) {
            path.lineTo(point());
        } else if (op == QLatin1String("Q")) {
            QPointF c = point();
            path.quadTo(c, point());
        } else if (op == QLatin1String("C")) {
            QPointF c1 = point();
            QPointF c2 = point();
            path.cubicTo(c1, c2, point());
        } else if (op == QLatin1String("Z")) {
            // Only single, explicit commands are read: a number where a command should be fails as
            // an unknown command.
            path.closeSubpath();
        } else {
            Fail(QStringLiteral("The stroke data of %1 has an unknown path command %2").arg(character, op));
        }
    }
    return path;
}

}  // namespace

StrokeOrders::StrokeOrders(const std::filesystem::path& file) {
    ForEachDataLine(file, QStringLiteral("stroke orders"), [&](const QString& row, int, auto bad) {
        const QStringList fields = row.split(QLatin1Char('\t'));
        // Each row is one character, a tab and the space-separated 0-based stroke indices.
        if (fields.size() != 2 || fields[0].toUcs4().size() != 1) bad(QStringLiteral("expected a character, a tab and stroke numbers"));
        if (orders_.contains(fields[0])) bad(QStringLiteral("%1 stands twice").arg(fields[0]));
        std::vector<int> order;
        for (const QString& number : fields[1].split(QLatin1Char(' '))) {
            bool ok = false;
            order.push_back(number.toInt(&ok));
            // An empty or non-numeric index fails, and so does a negative one.
            if (!ok || order.back() < 0) bad(QStringLiteral("\"%1\" is not a stroke number").arg(number));
        }
        orders_[fields[0]] = std::move(order);
    });
}

// Returns null when the character has no override. The pointer lives as long as the StrokeOrders
// object.
const std::vector<int>* StrokeOrders::For(const QString& character) const {
    auto it = orders_.find(character);
    return it == orders_.end() ? nullptr : &it->second;
}

std::vector<Stroke> ReadStrokes(const std::filesystem::path& dataFolder, const QString& character, const StrokeOrders& orders) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(StrokeFileBytes(dataFolder, character), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        Fail(QStringLiteral("The stroke data of %1 is not JSON: %2").arg(character, error.errorString()));
    }
    const QJsonArray outlines = doc.object().value(QLatin1String("strokes")).toArray();
    const QJsonArray medians = doc.object().value(QLatin1String("medians")).toArray();
    // Each outline needs its median at the same index, and at least one stroke must exist.
    if (outlines.isEmpty() || outlines.size() != medians.size()) {
        Fail(QStringLiteral("The stroke data of %1 has %2 outlines and %3 medians").arg(character).arg(outlines.size()).arg(medians.size()));
    }
    std::vector<Stroke> strokes;
    for (qsizetype s = 0; s < outlines.size(); ++s) {
        Stroke stroke;
        stroke.outline = ParseOutline(outlines[s].toString(), character);
        for (const QJsonValue& p : medians[s].toArray()) {
            const QJsonArray xy = p.toArray();
            if (xy.size() != 2) Fail(QStringLiteral("The stroke data of %1 has a bad median point").arg(character));
            // Medians get the same y flip as outlines, so both share one coordinate space.
            stroke.median.emplace_back(xy[0].toDouble(), 900.0 - xy[1].toDouble());
        }
        if (stroke.outline.isEmpty() || stroke.median.size() < 2) {
            Fail(QStringLiteral("The stroke data of %1 has an empty stroke %2").arg(character).arg(s + 1));
        }
        strokes.push_back(std::move(stroke));
    }
    if (const std::vector<int>* order = orders.For(character)) {
        std::vector<int> sorted = *order;
        std::sort(sorted.begin(), sorted.end());
        // The sorted order must be exactly 0..n-1 for n strokes, meaning each stroke is named
        // once. For example, 1 0 2 passes for 3 strokes, and strokes 1, 0, 2 are then used in that
        // order.
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (sorted.size() != strokes.size() || sorted[i] != static_cast<int>(i)) {
                Fail(QStringLiteral("The stroke order of %1 must name each of its %2 strokes once").arg(character).arg(strokes.size()));
            }
        }
        std::vector<Stroke> reordered;
        // The check above keeps every index within the strokes.
        for (const int index : *order) reordered.push_back(strokes[static_cast<std::size_t>(index)]);
        strokes = std::move(reordered);
    }
    return strokes;
}

}  // namespace kiwaro::movies
