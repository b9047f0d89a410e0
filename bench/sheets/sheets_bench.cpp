// Prints what the practice sheets of 60 characters cost: the time from the characters to the
// finished PDF file (median of 5 runs, the outlines table already read; the CPU time beside it
// tells a busy machine from a slow sheet) and the file's size, for
// the first 60 characters of grade 1 and for the 60 with the most strokes of grade 6.
//   bench_sheets [folder]   keeps the two PDFs there (grade1.pdf, grade6.pdf)
#include <QGuiApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>

#include "content/movies/moviedata.h"
#include "sheets/practice_sheet.h"
#include "sheets/sheet_set.h"

using namespace kiwaro;

namespace {

std::vector<sheets::SheetCharacter> Characters(int grade, bool most) {
    QStringList characters;
    const std::string list = std::string(KIWARO_LISTS) + "/qmt0" + std::to_string(grade) + ".ini";
    for (const movies::ListEntry& e : movies::ReadDefaultList(list)) {
        if (!characters.contains(e.character)) characters << e.character;
    }
    std::vector<sheets::SheetCharacter> all = sheets::SheetCharactersOf(characters);
    if (most) {
        std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.strokes.size() > b.strokes.size(); });
    }
    all.resize(std::min<std::size_t>(all.size(), sheets::kMostCharacters));
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString kept = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const sheets::SheetHeading heading{QStringLiteral("小明"), QDate(2026, 12, 14)};
    for (const auto& [name, grade, most] : {std::tuple{"grade 1, first 60", 1, false}, std::tuple{"grade 6, 60 with the most strokes", 6, true}}) {
        const auto characters = Characters(grade, most);
        std::size_t strokes = 0;
        for (const auto& c : characters) strokes += c.strokes.size();
        const QString pdf = QStringLiteral("grade%1.pdf").arg(grade);
        const QString file = kept.isEmpty() ? dir.filePath(pdf) : kept + QLatin1Char('/') + pdf;
        std::vector<double> times, cpu;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const std::clock_t started = std::clock();
            sheets::SaveSheetsPdf(file.toStdString(), heading, characters);
            cpu.push_back(1000.0 * static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        std::sort(cpu.begin(), cpu.end());
        std::printf("%s (%zu characters, %zu strokes): %.0f ms (%.0f ms of CPU time), %.2f MB\n", name, characters.size(), strokes,
                    times[2], cpu[2], static_cast<double>(QFileInfo(file).size()) / 1e6);
    }
    return 0;
}
