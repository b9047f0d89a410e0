// The learning record: the state a history gives, the store's round trip and queries, upgrading
// an older file, and what happens to a damaged, foreign, newer, unreachable or full file, to a
// kill in the middle of writing and to two programs writing at once.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>

#include <csignal>
#include <filesystem>

#include "record/record.h"
#include "record/schema.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_app_folder.h"

namespace kiwaro::testing {
namespace {

namespace fs = std::filesystem;
using record::Attempt;
using record::Ending;
using record::State;
using record::Written;

// Created on first use and never destroyed, so one application object exists for the whole test
// process; RecordTest::SetUp calls it before any Record is made.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "record_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Noon of a local day, in ms since 1970.
std::int64_t Noon(record::Day day) {
    // Noon local time of the Julian day, so started, 9000 ms earlier, still falls on the same
    // local day.
    return QDateTime(QDate::fromJulianDay(day), QTime(12, 0)).toMSecsSinceEpoch();
}

Attempt Make(const QString& character, std::vector<int> misses, int hints = 0, Ending ending = Ending::Finished,
             record::Day day = record::Today()) {
    Attempt a;
    a.character = character;
    a.grade = 1;
    a.listId = QStringLiteral("104");
    // Attempts made here last 9 seconds and end at noon of `day`.
    a.started = Noon(day) - 9000;
    a.ended = Noon(day);
    // One entry of misses per stroke, so strokes is always misses.size().
    a.strokes = int(misses.size());
    a.misses = std::move(misses);
    a.hints = hints;
    a.ending = ending;
    return a;
}

// Runs SQL on the file directly, as another program would; the first column of the first row.
std::string Sql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // Errors are not checked: an opening or query that fails gives an empty string. Opening a file
    // that does not exist creates it, which is how the upgrade test makes its old-layout file.
    sqlite3_open(file.c_str(), &db);
    std::string result;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int, char** values, char**) {
            auto* text = static_cast<std::string*>(out);
            // Keeps the first non-null value it receives and ignores later rows.
            if (text->empty() && values[0]) *text = values[0];
            return 0;
        },
        &result, nullptr);
    sqlite3_close(db);
    return result;
}

// SQLite's integrity_check returns the single row "ok" for a sound file.
std::string Integrity(const fs::path& file) { return Sql(file, "PRAGMA integrity_check"); }

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    fs::path File() { return folder_ / "config/record.sqlite"; }
    // Files in config other than the lists.
    std::vector<std::string> Others() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ / "config")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("qmt0", 0) != 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempAppFolder folder_;
};

TEST(Derive, StateOfAHistory) {
    // Consecutive Julian day numbers; only which days are equal and which differ matters to
    // Derive.
    const record::Day d1 = 2461000, d2 = d1 + 1, d3 = d1 + 2;
    const Written clean1{d1}, clean2{d2}, clean3{d3};
    struct Case {
        const char* name;
        std::vector<Written> history;
        State state;
        int cleanDays;
    };
    // Taken together, these cases require clean finishes on two different days for CanWrite. A
    // miss or a hint spoils only its own attempt, and Cleared, OtherSelection or WindowClosed
    // endings never count as finishes.
    const Case cases[] = {
        {"never written", {}, State::NeverWritten, 0},
        {"one clean finish", {clean1}, State::Learning, 1},
        {"two clean finishes on one day", {clean1, clean1}, State::Learning, 1},
        {"clean on two different days", {clean1, clean2}, State::CanWrite, 2},
        {"a miss on the first day", {{d1, Ending::Finished, 1, 0}, clean2}, State::Learning, 1},
        {"a hint without a miss", {clean1, {d2, Ending::Finished, 0, 1}}, State::Learning, 1},
        {"cleared without a miss is not a finish", {{d1, Ending::Cleared}, {d2, Ending::Cleared}}, State::Learning, 0},
        {"left for another character", {{d1, Ending::OtherSelection}, clean2}, State::Learning, 1},
        {"window closed half way", {{d1, Ending::WindowClosed}, clean2}, State::Learning, 1},
        {"misses in between do not undo two clean days", {clean1, {d2, Ending::Finished, 3, 1}, clean3}, State::CanWrite, 2},
        {"only failures", {{d1, Ending::Finished, 2, 1}, {d2, Ending::Finished, 1, 0}}, State::Learning, 0},
    };
    for (const Case& c : cases) {
        const record::Standing s = record::Derive(c.history);
        EXPECT_EQ(s.state, c.state) << c.name;
        EXPECT_EQ(s.cleanDays, c.cleanDays) << c.name;
    }
    EXPECT_EQ(record::StateName(State::NeverWritten), QStringLiteral("没写过"));
    EXPECT_EQ(record::StateName(State::Learning), QStringLiteral("学习中"));
    EXPECT_EQ(record::StateName(State::CanWrite), QStringLiteral("会写"));
}

TEST(Derive, AnAttemptCountsOnTheLocalDayItEnded) {
    const QDate date(2026, 12, 14);
    Attempt a = Make(QStringLiteral("十"), {1, 0, 2}, 1);
    // Started ten seconds before midnight and ended five seconds after it, so the attempt falls on
    // the next day; misses 1+0+2 give the 3 checked below.
    a.started = QDateTime(date, QTime(23, 59, 50)).toMSecsSinceEpoch();
    a.ended = QDateTime(date.addDays(1), QTime(0, 0, 5)).toMSecsSinceEpoch();
    const Written w = record::WrittenOf(a);
    EXPECT_EQ(w.day, date.addDays(1).toJulianDay());
    EXPECT_EQ(w.misses, 3);
    EXPECT_EQ(w.hints, 1);
}

TEST_F(RecordTest, AttemptsComeBackAsWrittenAndAnswerTheWindowsQuestions) {
    const record::Day today = record::Today();
    {
        // The scope closes the first Record before the second opens, so the second reads only what
        // the first left in the file.
        record::Record r;
        ASSERT_TRUE(r.Keeping()) << r.TakeProblem().toStdString();
        // Forty days ago, outside the thirty-day PerDay window below.
        Attempt full = Make(QStringLiteral("十"), {0, 3}, 1, Ending::Finished, today - 40);
        full.grade = 2;
        full.listId = QStringLiteral("0207");
        full.place = record::Place::Dictation;
        // Started 12345 ms before it ended, so the duration checked after reading back is 12345.
        full.started = full.ended - 12345;
        r.Add(full);
        r.Add(Make(QStringLiteral("一"), {0}, 0, Ending::Finished, today - 1));
        r.Add(Make(QStringLiteral("一"), {0}, 0, Ending::Finished, today));
        r.Add(Make(QStringLiteral("木"), {1, 0, 0, 0}, 0, Ending::Cleared, today));
        r.Add(Make(QStringLiteral("木"), {0, 0, 0, 0}, 0, Ending::Finished, today));
        r.Add(Make(QStringLiteral("人"), {0, 9}, 2, Ending::OtherSelection, today - 2));
        EXPECT_TRUE(r.TakeProblem().isEmpty());
    }
    // A new program run reads what the last one wrote.
    record::Record r;
    EXPECT_EQ(r.AttemptCount(), 6);
    const std::vector<Attempt> shi = r.AttemptsOf(QStringLiteral("十"));
    ASSERT_EQ(shi.size(), 1u);
    EXPECT_EQ(shi[0].grade, 2);
    EXPECT_EQ(shi[0].listId, QStringLiteral("0207")) << "the id as the list file has it";
    EXPECT_EQ(shi[0].place, record::Place::Dictation);
    EXPECT_EQ(shi[0].ended - shi[0].started, 12345);
    EXPECT_EQ(shi[0].strokes, 2);
    EXPECT_EQ(shi[0].misses, (std::vector<int>{0, 3}));
    EXPECT_EQ(shi[0].hints, 1);

    const auto standings = r.Standings();
    // 一 is clean yesterday and today, so CanWrite. 木 has one clean finish and one Cleared attempt,
    // so Learning. 十 has misses, so Learning. 大 was never written and has no entry.
    EXPECT_EQ(standings.at(QStringLiteral("一")).state, State::CanWrite);
    EXPECT_EQ(standings.at(QStringLiteral("木")).state, State::Learning);
    EXPECT_EQ(standings.at(QStringLiteral("十")).state, State::Learning);
    EXPECT_FALSE(standings.contains(QStringLiteral("大")));

    // A duplicate and an unwritten character in the request give one entry, for 木 only.
    const auto histories = r.Histories({QStringLiteral("木"), QStringLiteral("大"), QStringLiteral("木")});
    ASSERT_EQ(histories.size(), 1u);
    EXPECT_EQ(histories.at(QStringLiteral("木")).size(), 2u);
    EXPECT_EQ(histories.at(QStringLiteral("木"))[0].ending, Ending::Cleared) << "oldest first";

    // Both bounds are included: today-29 to today is 30 days, index 27 is today-2 and the last one
    // is today.
    const auto days = r.PerDay(today - 29, today);
    ASSERT_EQ(days.size(), 30u);
    EXPECT_EQ(days.back().characters, 2) << "一 and 木 today, each once however often";
    EXPECT_EQ(days[27].characters, 1) << "人 two days ago";
    EXPECT_EQ(days[0].characters, 0);

    // 人 missed 9 in one attempt, 十 3 in one, and 木 one miss over two attempts, that is 0.5; 一
    // never missed and is left out.
    const auto hardest = r.Hardest(20);
    ASSERT_EQ(hardest.size(), 3u) << "only characters with a miss: not 一";
    EXPECT_EQ(hardest[0].character, QStringLiteral("人"));
    EXPECT_EQ(hardest[0].misses, 9);
    EXPECT_EQ(hardest[1].character, QStringLiteral("十"));
    EXPECT_DOUBLE_EQ(hardest[1].MissesPerAttempt(), 3.0);
    EXPECT_EQ(hardest[2].character, QStringLiteral("木"));
    EXPECT_DOUBLE_EQ(hardest[2].MissesPerAttempt(), 0.5) << "a miss of a cleared attempt counts";
    EXPECT_EQ(r.Hardest(1).size(), 1u);

    // The bound is included, since 人 from today-2 is listed; 十 from forty days ago is not. The
    // list is sorted because the order returned is not checked.
    QStringList recent = r.WrittenSince(today - 2);
    recent.sort();
    EXPECT_EQ(recent, (QStringList{QStringLiteral("一"), QStringLiteral("人"), QStringLiteral("木")}));
    // The file must be in write-ahead-log journal mode.
    EXPECT_EQ(Sql(File(), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Integrity(File()), "ok");
}

// The first layout as the first program wrote it, with one attempt: every later program must
// bring it up to date and keep the attempt.
TEST_F(RecordTest, AnOlderFileIsBroughtUpToDateWithItsAttempts) {
    ASSERT_GE(record::NewestVersion(), 1);
    // Creates the file with the first layout only, then adds one attempt at user_version 1, as the
    // first program left it.
    Sql(File(), record::SchemaSteps()[0]);
    Sql(File(), "INSERT INTO attempt (character, grade, list_id, place, started, ended, day, strokes, misses, missed, "
                "hints, ending) VALUES ('十', 1, '104', 0, 1000, 2000, 2461000, 2, x'0001', 1, 0, 0);"
                "PRAGMA user_version = 1;");
    record::Record r;
    ASSERT_TRUE(r.Keeping()) << r.TakeProblem().toStdString();
    EXPECT_TRUE(r.TakeProblem().isEmpty());
    // Opening must raise user_version to the newest layout and keep the old attempt, with its
    // misses blob read back as per-stroke misses.
    EXPECT_EQ(Sql(File(), "PRAGMA user_version"), std::to_string(record::NewestVersion()));
    const auto shi = r.AttemptsOf(QStringLiteral("十"));
    ASSERT_EQ(shi.size(), 1u);
    EXPECT_EQ(shi[0].misses, (std::vector<int>{0, 1}));
    // Adding after the upgrade works and counts with the old attempt.
    r.Add(Make(QStringLiteral("十"), {0, 0}));
    EXPECT_EQ(r.AttemptCount(), 2);
}

TEST_F(RecordTest, AnEmptyFileBecomesANewRecord) {
    // A zero-byte file is taken as a new record, with no problem reported.
    WriteBytes(File(), "");
    record::Record r;
    EXPECT_TRUE(r.Keeping());
    EXPECT_TRUE(r.TakeProblem().isEmpty());
    EXPECT_EQ(Sql(File(), "PRAGMA user_version"), std::to_string(record::NewestVersion()));
}

TEST_F(RecordTest, ARecordOfANewerProgramIsLeftAsItIs) {
    // user_version one past the newest known layout marks the file as written by a newer program.
    Sql(File(), "CREATE TABLE attempt (x); PRAGMA user_version = " + std::to_string(record::NewestVersion() + 1));
    const std::string before = ReadBytes(File());
    {
        record::Record r;
        EXPECT_FALSE(r.Keeping());
        EXPECT_TRUE(r.TakeProblem().contains(QStringLiteral("新版本")));
        // Adding and querying do nothing: the record stays empty.
        r.Add(Make(QStringLiteral("十"), {0, 0}));
        EXPECT_EQ(r.AttemptCount(), 0);
        EXPECT_TRUE(r.Standings().empty());
    }
    // Neither the file's bytes nor the folder may change: no journal or side file is created.
    EXPECT_EQ(ReadBytes(File()), before);
    EXPECT_EQ(Others(), std::vector<std::string>{"record.sqlite"});
}

// A file that is not a record, or whose pages are damaged, is kept under a dated name and a new
// record starts at once.
TEST_F(RecordTest, ADamagedFileIsMovedAsideAndANewRecordStarts) {
    const std::string aside =
        "record-damaged-" + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString() + ".sqlite";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
    };
    const Case cases[] = {
        {"a text file", [](const fs::path& f) { WriteBytes(f, "name=小明\r\n"); }},
        {"a header and garbage",
         [](const fs::path& f) { WriteBytes(f, std::string("SQLite format 3\0", 16) + std::string(4000, '\x5a')); }},
        {"a page in the middle overwritten",
         [this](const fs::path& f) {
             {
                 record::Record r(f);
                 // 300 attempts with distinct characters from U+4E00 upward fill enough pages to
                 // reach past the fifth one.
                 for (int i = 0; i < 300; ++i) r.Add(Make(QString(QChar(0x4e00 + i)), {0, 1}));
             }
             // Checkpointing moves the log into the main file and empties it, so the overwritten
             // pages are the ones the record will read.
             Sql(f, "PRAGMA wal_checkpoint(TRUNCATE)");
             std::string bytes = ReadBytes(f);
             ASSERT_GT(bytes.size(), 5u * 4096);
             // Bytes 12288 to 20479 are the fourth and fifth 4096-byte pages.
             std::fill(bytes.begin() + 3 * 4096, bytes.begin() + 5 * 4096, '\xff');
             WriteBytes(f, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's kept copy and side files, so each case's copy gets the plain
        // dated name.
        for (const std::string& name : Others()) fs::remove(folder_ / "config" / name);
        c.damage(File());
        const std::string damaged = ReadBytes(File());
        record::Record r;
        // Damage in a page the opening does not read shows at the first full read.
        r.Standings();
        EXPECT_TRUE(r.Keeping());
        const QString problem = r.TakeProblem();
        EXPECT_TRUE(problem.contains(QString::fromStdString(aside))) << problem.toStdString();
        // The problem text is handed out once; a second TakeProblem gives nothing.
        EXPECT_TRUE(r.TakeProblem().isEmpty()) << "told once";
        EXPECT_EQ(ReadBytes(folder_ / "config" / aside), damaged) << "kept as it was";
        r.Add(Make(QStringLiteral("十"), {0, 0}));
        EXPECT_EQ(r.AttemptCount(), 1);
        // Flush writes the new attempt before the file's integrity is checked.
        r.Flush();
        EXPECT_EQ(Integrity(File()), "ok");
    }
    // A second damaged file on the same day does not replace the first one kept.
    WriteBytes(File(), "again");
    record::Record r;
    EXPECT_TRUE(fs::exists(folder_ / "config" / aside));
    EXPECT_TRUE(r.TakeProblem().contains(QStringLiteral("-2.sqlite")));
    // Dropping ".sqlite" (7 characters) from the dated name and appending "-2.sqlite" gives the
    // second copy's name.
    EXPECT_EQ(ReadBytes(folder_ / "config" / (aside.substr(0, aside.size() - 7) + "-2.sqlite")), "again");
}

TEST_F(RecordTest, AFolderOrAFifoInThePlaceOfTheFileIsLeftAloneAndNothingHangs) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }},
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(File());
        {
            record::Record r;
            EXPECT_FALSE(r.Keeping());
            EXPECT_TRUE(r.TakeProblem().contains(QStringLiteral("移走或改名")));
            r.Add(Make(QStringLiteral("十"), {0, 0}));
            EXPECT_TRUE(r.Standings().empty());
        }
        EXPECT_EQ(Others(), std::vector<std::string>{"record.sqlite"});
        // The folder or FIFO is removed so the next case can make its own at the same path.
        fs::remove(File());
    }
}

// Runs `body` in a child process and returns its exit status.
int InChild(const std::function<int()>& body) {
    // The child leaves through _exit with body's result, so it never returns into the test runner.
    // A death by signal gives 100 plus the signal, which cannot be confused with the small codes
    // bodies return.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(RecordTest, WithoutPermissionTheRecordSaysSoAndKeepsNothing) {
    {
        record::Record r;
        // The first Record writes one attempt, so the file exists before its permissions are taken
        // away.
        r.Add(Make(QStringLiteral("十"), {0, 0}));
    }
    ::chmod(File().c_str(), 0444);
    ::chmod((folder_ / "config").c_str(), 0555);
    // Root may write anything: the check runs as an ordinary user where the tests run as root.
    const int status = InChild([&] {
        // A root process would ignore the permissions, so it first switches to another user id;
        // each failing step returns its own code from 10 to 12.
        if (::geteuid() == 0 && ::setuid(65534) != 0) return 10;
        record::Record r;
        if (r.Keeping()) return 11;
        if (!r.TakeProblem().contains(QStringLiteral("没有权限"))) return 12;
        return 0;
    });
    ::chmod((folder_ / "config").c_str(), 0755);
    EXPECT_EQ(status, 0);
    // A refused opening must leave the existing file sound.
    EXPECT_EQ(Integrity(File()), "ok");
}

TEST_F(RecordTest, AFullDiskLosesOnlyTheNewAttemptsAndIsToldOnce) {
    record::Record r;
    for (int i = 0; i < 5; ++i) r.Add(Make(QStringLiteral("一"), {0}));
    // Five attempts are flushed before the limit, so they must all survive.
    r.Flush();
    int told = 0;
    r.SetProblemHandler([&] { ++told; });
    {
        // Room for a few more pages of the journal, not for forty.
        FileSizeLimit limit(fs::file_size(fs::path(File().string() + "-wal")) + 3 * 4096);
        for (int i = 0; i < 40; ++i) r.Add(Make(QStringLiteral("木"), {1, 0, 0, 0}));
        r.Flush();
    }
    // Processing events lets a queued notification reach the handler before `told` is counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
    const QString problem = r.TakeProblem();
    EXPECT_TRUE(problem.contains(QStringLiteral("磁盘已满"))) << problem.toStdString();
    EXPECT_TRUE(r.TakeProblem().isEmpty());
    EXPECT_EQ(r.Histories({QStringLiteral("一")}).at(QStringLiteral("一")).size(), 5u);
    // Some of the forty new attempts were lost, so fewer than 45 are stored.
    EXPECT_LT(r.AttemptCount(), 45);
    // Room again: writing goes on, without telling a second time.
    r.Add(Make(QStringLiteral("人"), {0, 0}));
    EXPECT_EQ(r.AttemptsOf(QStringLiteral("人")).size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Integrity(File()), "ok");
}

// A child process writes and says after each attempt that it is written; it is killed at an
// arbitrary moment. Every attempt it reported is there and the file is sound.
TEST_F(RecordTest, AKillInTheMiddleOfWritingLosesNothingWrittenAndLeavesASoundFile) {
    int before = 0;
    // The file keeps growing across rounds, so `before` carries the last round's count.
    for (int round = 0; round < 3; ++round) {
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipe[0]);
            record::Record r(File());
            for (int i = 0;; ++i) {
                // The child writes and flushes one attempt, then reports it with one byte, so
                // every byte read means one attempt the child counted as written.
                r.Add(Make(QStringLiteral("十"), {i % 3, 0}));
                r.Flush();
                // If the parent side of the pipe is gone, the child leaves.
                if (::write(pipe[1], "x", 1) != 1) ::_exit(1);
            }
        }
        ::close(pipe[1]);
        char byte;
        // Kills after 20, 27 and 34 reports in the three rounds, then drains bytes the child sent
        // before dying, so `reported` counts every confirmed attempt.
        int reported = 0;
        while (reported < 20 + round * 7 && ::read(pipe[0], &byte, 1) == 1) ++reported;
        ::kill(pid, SIGKILL);
        while (::read(pipe[0], &byte, 1) == 1) ++reported;
        ::close(pipe[0]);
        ::waitpid(pid, nullptr, 0);
        EXPECT_EQ(Integrity(File()), "ok");
        const int count = std::stoi(Sql(File(), "SELECT count(*) FROM attempt"));
        // At least, not equal: an attempt may be written and the child killed before it reports
        // it.
        EXPECT_GE(count, before + reported) << "round " << round;
        before = count;
    }
    record::Record r;
    // After three kills a new Record still opens the file without a problem.
    EXPECT_TRUE(r.Keeping());
    EXPECT_TRUE(r.TakeProblem().isEmpty());
}

TEST_F(RecordTest, TwoProgramsWritingAtOnceLoseNothing) {
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        // Two processes each add 150 attempts to the same file, one with 一 and one with 二.
        const pid_t pid = ::fork();
        if (pid == 0) {
            record::Record r(File());
            for (int i = 0; i < 150; ++i) {
                r.Add(Make(p ? QStringLiteral("一") : QStringLiteral("二"), {0}));
                if (i % 10 == 0) r.Standings();  // readers between the writes
            }
            r.Flush();
            ::_exit(r.TakeProblem().isEmpty() ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // All 300 attempts must be stored, none lost to the other writer.
    EXPECT_EQ(Sql(File(), "SELECT count(*) FROM attempt"), "300");
    EXPECT_EQ(Integrity(File()), "ok");
}

}  // namespace
}  // namespace kiwaro::testing
