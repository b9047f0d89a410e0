// Prints what the learning record costs: adding an attempt on the window's thread (the write
// itself happens on the record's own thread), the writes per second behind it, and, for a record
// of 100,000 attempts, the file's size and the time to open the parent's window on it.
#include <sqlite3.h>
#include <time.h>

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "catalogue/grades.h"
#include "catalogue/lists.h"
#include "child/child.h"
#include "record/record.h"
#include "record/schema.h"
#include "settings/record_window.h"
#include "shell/application.h"

namespace {

namespace fs = std::filesystem;
using namespace kiwaro;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // Middle element after sorting; the vector must not be empty.
    return values[values.size() / 2];
}

void Print(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    // p99 index for the 500 adds is 495.
    std::printf("%-52s median %8.3f ms   p99 %8.3f ms   max %8.3f ms   (%zu rounds)\n", what, ms[ms.size() / 2],
                ms[ms.size() * 99 / 100], ms.back(), ms.size());
}

double ProcessCpuMs() {
    timespec t{};
    // Process CPU time counts every thread, the record's writer thread included.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The wall-clock time, and the processor time the program spent: on a machine shared with
// other work the second is what an idle machine's wall-clock time would be.
void Measure(const char* what, int rounds, const std::function<void()>& body) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        // Both clocks are read around body alone.
        const double cpuStart = ProcessCpuMs();
        clock.start();
        body();
        wall.push_back(clock.nsecsElapsed() / 1e6);
        cpu.push_back(ProcessCpuMs() - cpuStart);
    }
    std::printf("%-52s median %8.1f ms wall, %8.1f ms processor   max %8.1f ms wall   (%d rounds)\n", what, Median(wall),
                Median(cpu), *std::max_element(wall.begin(), wall.end()), rounds);
}

// The same seed gives the same attempts, because the random() calls always come in this order.
// Grade is drawn apart from the character. Ended falls within 730 days before now, in
// milliseconds. Started is 4 to 34 s earlier. The characters must not be empty.
record::Attempt Sample(std::mt19937& random, const QStringList& characters, std::int64_t now) {
    record::Attempt a;
    a.character = characters[qsizetype(random() % characters.size())];
    a.grade = int(random() % 6) + 1;
    a.listId = QString::number(101 + random() % 500);
    a.ended = now - std::int64_t(random() % (730LL * 86400)) * 1000;
    a.started = a.ended - 4000 - random() % 30000;
    a.strokes = 1 + int(random() % 15);
    // One entry per stroke. A quarter of the strokes draw 0 to 2 misses, so a drawn miss can still
    // be 0.
    for (int s = 0; s < a.strokes; ++s) a.misses.push_back(random() % 4 == 0 ? int(random() % 3) : 0);
    a.hints = int(random() % 5 == 0);
    // Five in six attempts get ending 0; the rest draw 0 to 3.
    a.ending = static_cast<record::Ending>(random() % 6 == 0 ? random() % 4 : 0);
    return a;
}

// 100,000 attempts over two years of every listed character, in one transaction and in the
// record's own layout, as years of use would leave them.
void Fill(const fs::path& file, const QStringList& characters, int count) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    for (const char* step : record::SchemaSteps()) sqlite3_exec(db, step, nullptr, nullptr, nullptr);
    // Stamps the file with the newest schema version after the schema steps have built it.
    sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(record::NewestVersion())).c_str(), nullptr, nullptr, nullptr);
    // One transaction for all inserts, so the 100,000 rows are committed once.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO attempt (character, grade, list_id, place, started, ended, day, strokes, misses, "
                       "missed, hints, ending) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    // A fixed seed gives the same record file on every run.
    std::mt19937 random(29);
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        const record::Attempt a = Sample(random, characters, now);
        // WrittenOf supplies the two derived columns, day (7) and missed (10).
        const record::Written w = record::WrittenOf(a);
        const QByteArray character = a.character.toUtf8(), id = a.listId.toUtf8();
        QByteArray misses;
        // The misses blob holds one byte per stroke.
        for (int m : a.misses) misses.append(char(m));
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since the QByteArrays end with the loop
        // body.
        sqlite3_bind_text(insert, 1, character.constData(), int(character.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, a.grade);
        sqlite3_bind_text(insert, 3, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 4, 0);
        sqlite3_bind_int64(insert, 5, a.started);
        sqlite3_bind_int64(insert, 6, a.ended);
        sqlite3_bind_int64(insert, 7, w.day);
        sqlite3_bind_int(insert, 8, a.strokes);
        sqlite3_bind_blob(insert, 9, misses.constData(), int(misses.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 10, w.misses);
        sqlite3_bind_int(insert, 11, a.hints);
        sqlite3_bind_int(insert, 12, int(a.ending));
        sqlite3_step(insert);
        // Reset lets the one prepared statement serve every row; the next round's binds replace
        // these.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // The truncating checkpoint moves the WAL into the main file, so file_size below counts every
    // row.
    sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
    // Forces offscreen even when a platform is set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    shell::PrepareApplication(app);
    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    fs::create_directory(root / "config");
    for (int n = 1; n <= 6; ++n) {
        const std::string list = "qmt0" + std::to_string(n) + ".ini";
        fs::copy_file(fs::path(KIWARO_SOURCE) / "config" / list, root / "config" / list);
    }
    fs::copy_file(KIWARO_ART_SKIN, root / "skin.skn");
    child::OverrideApplicationFolder(root);
    QStringList characters;
    // Every grade's characters, with no filtering of duplicates; Sample draws from this list.
    for (const Grade& grade : GradeTable::All()) {
        ReadLessonList(grade, [&](const QString& character, const QString&) { characters << character; });
    }
    const fs::path file = record::Record::ProgramFile();

    {
        // What the pad's last stroke costs the window's thread, while the record's thread writes
        // each attempt to the disk behind it.
        record::Record r;
        std::mt19937 random(7);
        std::vector<double> ms;
        QElapsedTimer all;
        all.start();
        constexpr int kAdds = 500;
        // Only r.Add is timed. The all clock spans the adds and Flush, so 500 adds in 2.5 s print
        // 200 a second.
        for (int i = 0; i < kAdds; ++i) {
            const record::Attempt a = Sample(random, characters, QDateTime::currentMSecsSinceEpoch());
            QElapsedTimer clock;
            clock.start();
            r.Add(a);
            ms.push_back(clock.nsecsElapsed() / 1e6);
        }
        r.Flush();
        Print("add an attempt (the window's thread)", ms);
        std::printf("%-52s %8.0f attempts a second, each synced to the disk\n", "written on the record's thread",
                    kAdds / (all.nsecsElapsed() / 1e9));
    }
    // The record from the scope above is closed by now. Removing its file lets Fill start from an
    // empty file.
    fs::remove(file);

    constexpr int kAttempts = 100000;
    Fill(file, characters, kAttempts);
    std::printf("%-52s %8.2f MB for %d attempts (%.0f bytes each)\n", "record file", fs::file_size(file) / 1e6, kAttempts,
                double(fs::file_size(file)) / kAttempts);
    {
        record::Record r;
        Measure("gather the report (100,000 attempts)", 10, [&] { settings::GatherReport(r); });
        // today-29 to today is 30 days inclusive; today-6 is 7 days.
        const record::Day today = record::Today();
        Measure("  of which: every character's state", 10, [&] { r.Standings(); });
        Measure("  of which: 30 days", 10, [&] { r.PerDay(today - 29, today); });
        Measure("  of which: the hardest 20", 10, [&] { r.Hardest(20); });
        Measure("  of which: written this week", 10, [&] { r.WrittenSince(today - 6); });
        QStringList grade1;
        ReadLessonList(*GradeTable::ByNumber(1), [&](const QString& character, const QString&) { grade1 << character; });
        Measure("a lesson window's histories (grade 1)", 10, [&] { r.Histories(grade1); });
    }
    // Each round builds a new window, loads, shows, processes events and renders it with grab(),
    // then destroys it at the lambda's end.
    Measure("open the parent's window, shown and painted", 10, [&] {
        settings::RecordWindow window;
        window.Load();
        window.show();
        QCoreApplication::processEvents();
        window.grab();
    });
    // Printed beside the earlier size, so any growth from opening the windows shows.
    std::printf("%-52s %8.2f MB\n", "record file after opening", fs::file_size(file) / 1e6);
    return 0;
}
