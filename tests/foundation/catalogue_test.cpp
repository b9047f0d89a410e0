/*
 * Tests the grade catalogue and its lesson lists: the fixed grade table, the shipped default list
 * files, the readings table, and reading, rewriting and restoring a grade's list. Each test that
 * touches list files first builds a TempAppFolder, so ListFilePath resolves into a fresh folder
 * that already holds the default lists. ReadLesson collects ReadLessonList's callback output into
 * two parallel lists. It can also turn a Failure into a flag, so table-driven cases can compare
 * both the outcome and the partial result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <span>

#include "catalogue/grades.h"
#include "catalogue/lists.h"
#include "catalogue/readings.h"
#include "platform/failure/failure.h"
#include "platform/text/gbk.h"
#include "platform/text/textfile.h"
#include "tests/support/temp_app_folder.h"

namespace fs = std::filesystem;
using kiwaro::Failure;
using kiwaro::Grade;
using kiwaro::GradeTable;
using kiwaro::testing::ReadBytes;
using kiwaro::testing::SourceDir;
using kiwaro::testing::TempAppFolder;
using kiwaro::testing::WriteBytes;

namespace {

// The two lists are kept in step: characters[i] and ids[i] come from the same record, so the index
// of an id in ids is the index of its character.
struct Entries {
    QStringList characters;
    QStringList ids;
};

// With failed null, a Failure reaches the test and fails it. With failed given, the Failure is
// caught and recorded, and the entries delivered before it are still returned; FailureRules relies
// on this to count the two records read before a bad third one.
Entries ReadLesson(const Grade& grade, bool* failed = nullptr) {
    Entries e;
    try {
        kiwaro::ReadLessonList(grade, [&](const QString& ch, const QString& id) {
            e.characters << ch;
            e.ids << id;
        });
        if (failed) *failed = false;
    } catch (const Failure&) {
        // No flag to report into, so the Failure goes on to the caller unchanged.
        if (!failed) throw;
        *failed = true;
    }
    return e;
}

// ByNumber accepts only 1 to 6, so 0 and 7 give null. ByDisplayName matches exactly, so a trailing
// space or an empty string gives null.
TEST(GradeTable, LooksUpByNumberAndExactDisplayName) {
    EXPECT_EQ(GradeTable::ByNumber(1)->progId, std::string("QMT01.hz1"));
    EXPECT_EQ(GradeTable::ByNumber(6)->method, std::string("SaveShz06"));
    EXPECT_EQ(GradeTable::ByNumber(0), nullptr);
    EXPECT_EQ(GradeTable::ByNumber(7), nullptr);
    EXPECT_EQ(GradeTable::ByDisplayName(QStringLiteral("三年级识字"))->number, 3);
    EXPECT_EQ(GradeTable::ByDisplayName(QStringLiteral("三年级识字 ")), nullptr);
    EXPECT_EQ(GradeTable::ByDisplayName(QString()), nullptr);
    EXPECT_EQ(GradeTable::ByNumber(2)->WindowCaption(), QStringLiteral("Kiwaro→二年级识字"));
    EXPECT_EQ(GradeTable::ByNumber(4)->HeaderLabel(), QStringLiteral("小朋友使用Kiwaro（四年级）"));
    int total = 0;
    for (const Grade& g : GradeTable::All()) {
        // Each grade's movie ids must form one unbroken range; for example, first 101 and last 105
        // must give a movieCount of 5.
        EXPECT_EQ(g.lastMovieId - g.firstMovieId + 1, g.movieCount) << g.number;
        total += g.movieCount;
    }
    EXPECT_EQ(total, 2633);
}

// For each grade, the shipped list has an exact byte size and, once sorted, holds exactly
// firstMovieId through lastMovieId.
TEST(DefaultLists, HoldEveryIdOnceInTeachingOrder) {
    const int sizes[] = {2790, 5659, 5173, 3202, 3508, 3004};
    for (const Grade& g : GradeTable::All()) {
        SCOPED_TRACE(g.number);
        TempAppFolder app;
        EXPECT_EQ(fs::file_size(kiwaro::ListFilePath(g)), static_cast<std::uintmax_t>(sizes[g.number - 1]));
        const Entries e = ReadLesson(g);
        ASSERT_EQ(e.ids.size(), g.movieCount);
        // The list is sorted and compared against a running counter, which rules out both gaps and
        // repeats: a duplicate id would push every later id off by one.
        QStringList sorted = e.ids;
        sorted.sort();
        for (int i = 0; i < g.movieCount; ++i) EXPECT_EQ(sorted[i].toInt(), g.firstMovieId + i);
    }
}

// Every character of every default list can be read aloud and shown with its pinyin: the
// program's readings table holds it, with a reading and at least one example word.
TEST(Readings, ProgramTableHoldsEveryListedCharacter) {
    // A non-empty table keeps the loop below from passing with nothing checked.
    ASSERT_GT(kiwaro::ProgramReadings().size(), 0u);
    for (const Grade& g : GradeTable::All()) {
        SCOPED_TRACE(g.number);
        TempAppFolder app;
        for (const QString& ch : ReadLesson(g).characters) {
            // The lookup key is the character's first code point; toUcs4 gives one code point even
            // for a character stored as a surrogate pair.
            const auto* r = kiwaro::FindReading(ch.toUcs4().at(0));
            ASSERT_NE(r, nullptr) << ch.toStdString();
            EXPECT_FALSE(r->reading.isEmpty()) << ch.toStdString();
            EXPECT_FALSE(r->firstWord.isEmpty()) << ch.toStdString();
        }
    }
    const auto* da = kiwaro::FindReading(U'大');
    ASSERT_NE(da, nullptr);
    EXPECT_EQ(da->reading, QStringLiteral("dà"));
}

// ReadingTable parses tab-separated lines from raw bytes; the accepted lines here carry seven
// fields, the last two empty.
TEST(Readings, TableRules) {
    // The table is built from a C string without its terminator, as a byte span of strlen
    // characters.
    const auto table = [](const char* text) {
        return kiwaro::ReadingTable(std::as_bytes(std::span(text, std::strlen(text))));
    };
    // Comments and blank lines are skipped; CR LF ends are taken; a second line keeps the first.
    const auto t = table("# c\r\n\n米\tmǐ\tmi3\t米饭\tmǐ fàn\t\t\r\n米\tmǐ\tmi3\t大米\tdà mǐ\t\t\n");
    // The two lines for 米 count once, and the first line's words win.
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t.Find(U'米')->firstWord, QStringLiteral("米饭"));
    EXPECT_TRUE(t.Find(U'米')->secondWord.isEmpty());
    EXPECT_EQ(t.Find(U'大'), nullptr);
    // Rejected lines: one with only three fields, one whose key is two characters, and one with an
    // empty key.
    for (const char* bad : {"米\tmǐ\tmi3\n", "米饭\tmǐ\tmi3\ta\tb\tc\td\n", "\tmǐ\tmi3\ta\tb\tc\td\n"}) {
        EXPECT_THROW(table(bad), Failure) << bad;
    }
}

// The file keeps teaching order, not id order, and one character may appear under two ids.
TEST(ReadLessonList, GradeOneStartsWithItsFixedCharacters) {
    TempAppFolder app;
    const Entries e = ReadLesson(*GradeTable::ByNumber(1));
    EXPECT_EQ(e.characters.mid(0, 7), (QStringList{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                                   QStringLiteral("十"), QStringLiteral("禾"), QStringLiteral("木"),
                                                   QStringLiteral("上")}));
    // Positions 3 to 5 hold 104, 106, 105, so the reader must not sort.
    EXPECT_EQ(e.ids.mid(3, 3), (QStringList{"104", "106", "105"}));
    EXPECT_EQ(e.characters.count(QStringLiteral("米")), 2);
    EXPECT_EQ(e.characters[e.ids.indexOf("121")], QStringLiteral("米"));
    EXPECT_EQ(e.characters[e.ids.indexOf("336")], QStringLiteral("米"));
}

// The shipped file and the file WriteListLines produces must parse to the same entries, with
// characters returned without surrounding whitespace.
TEST(ReadLessonList, DefaultAndSavedLayoutsReadAlike) {
    TempAppFolder app;
    const Grade& g3 = *GradeTable::ByNumber(3);
    const Entries defaults = ReadLesson(g3);
    ASSERT_EQ(defaults.ids.size(), 575);
    EXPECT_EQ(defaults.characters.first(), defaults.characters.first().trimmed());
    EXPECT_EQ(defaults.characters[defaults.ids.indexOf("239")], QStringLiteral("阔"));
    EXPECT_EQ(defaults.characters[defaults.ids.indexOf("266")], QStringLiteral("阔"));

    // The editor's round trip: line reading then line writing.
    const QStringList lines = kiwaro::ReadListLines(g3);
    // ReadListLines returns each record as a single "id,character" string; grade 3 begins with id
    // 101.
    EXPECT_EQ(lines.first(), QStringLiteral("101,") + defaults.characters.first());
    kiwaro::WriteListLines(kiwaro::ListFilePath(g3), lines);
    const std::string saved = ReadBytes(kiwaro::ListFilePath(g3));
    // WriteListLines ends even the last line with CR LF.
    EXPECT_EQ(saved.substr(saved.size() - 2), "\r\n");
    EXPECT_NE(saved.front(), ' ');
    const Entries reread = ReadLesson(g3);
    EXPECT_EQ(reread.characters, defaults.characters);
    EXPECT_EQ(reread.ids, defaults.ids);
}

// An empty file is zero entries, not an error. A missing file is an error. A final record with no
// comma fails after the earlier records were delivered. Trailing blank lines are ignored.
TEST(ReadLessonList, FailureRules) {
    const Grade& g1 = *GradeTable::ByNumber(1);
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        int entries;
        bool fails;
    };
    const Case cases[] = {
        {"empty file", "", 0, false},
        {"missing file", nullptr, 0, true},
        {"last record without a comma", "101,一\r\n102,二\r\n103三", 2, true},
        {"one entry", "101,一\r\n", 1, false},
        {"trailing blank lines", "101,一\r\n\r\n", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempAppFolder app;
        // The file is removed first so the nullptr case sees no file. Contents are stored as GBK,
        // as the list reader expects.
        fs::remove(kiwaro::ListFilePath(g1));
        if (c.content) WriteBytes(kiwaro::ListFilePath(g1), kiwaro::text::ToGbk(QString::fromUtf8(c.content)));
        bool failed = false;
        const Entries e = ReadLesson(g1, &failed);
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(e.ids.size(), c.entries);
        EXPECT_EQ(e.characters.size(), c.entries);
    }
}

// Whatever was there before (longer, shorter, or absent), the file ends as exactly the bytes of
// config/qmt02.ini; the 20000-byte case shows that no old tail survives.
TEST(RestoreDefaultList, LeavesExactlyTheResourceBytes) {
    const Grade& g2 = *GradeTable::ByNumber(2);
    const std::string resource = ReadBytes(SourceDir() / "config" / "qmt02.ini");
    for (const std::string& before : {std::string(20000, 'x'), std::string("101,a\r\n"), std::string()}) {
        TempAppFolder app;
        if (before.empty()) fs::remove(kiwaro::ListFilePath(g2));
        else WriteBytes(kiwaro::ListFilePath(g2), before);
        kiwaro::RestoreDefaultList(g2);
        EXPECT_EQ(ReadBytes(kiwaro::ListFilePath(g2)), resource);
    }
}

// ReadListLines throws on a missing file, as ReadLessonList does.
TEST(ListLines, MissingFileFails) {
    TempAppFolder app;
    fs::remove(kiwaro::ListFilePath(*GradeTable::ByNumber(5)));
    EXPECT_THROW(kiwaro::ReadListLines(*GradeTable::ByNumber(5)), Failure);
}

}  // namespace
