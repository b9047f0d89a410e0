// Checks built character movies:
//   kiwaro_moviecheck --strokes <hanzi-writer-data> --stroke-order <file> (<list.ini> <movies.manifest>)...
// Each manifest names a grade's movies ("CUSTOM <id> <file>"); the list says which character an id
// shows, and the stroke data with its corrections which strokes it has, in which order. Prints
// every problem and a summary of sizes.
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <map>

#include "content/movies/check.h"
#include "content/movies/moviedata.h"
#include "platform/failure/failure.h"

// After the program name come --strokes FOLDER, --stroke-order FILE, then pairs of list and
// manifest. The count must therefore be even and at least six; anything else prints the usage and
// exits with 2.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 6 || args[0] != QLatin1String("--strokes") || args[2] != QLatin1String("--stroke-order") ||
        args.size() % 2 != 0) {
        std::fprintf(stderr, "usage: kiwaro_moviecheck --strokes <folder> --stroke-order <file> (<list.ini> <movies.manifest>)...\n");
        return 2;
    }
    const std::filesystem::path strokes = args[1].toStdString();
    int movies = 0, bad = 0;
    qint64 smallest = -1, largest = 0, total = 0;
    try {
        const kiwaro::movies::StrokeOrders orders(args[3].toStdString());
        for (int a = 4; a < args.size(); a += 2) {
            std::map<int, QString> byId;
            // When the list repeats an id, the later entry's character replaces the earlier one in
            // byId.
            for (const auto& e : kiwaro::movies::ReadDefaultList(args[a].toStdString())) byId[e.id] = e.character;
            QFile manifest(args[a + 1]);
            if (!manifest.open(QIODevice::ReadOnly)) throw kiwaro::Failure(QStringLiteral("Cannot read %1").arg(manifest.fileName()));
            for (const QString& line : QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'))) {
                if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
                const QStringList f = line.split(QLatin1Char(' '));
                // A line must have exactly three space-separated fields, the second an id found in
                // the list; any other line stops the whole run with exit code 1.
                if (f.size() != 3 || !byId.contains(f[1].toInt())) throw kiwaro::Failure(QStringLiteral("Bad manifest line: %1").arg(line));
                const QString& character = byId[f[1].toInt()];
                const auto inOrder = kiwaro::movies::ReadStrokes(strokes, character, orders);
                QFile movie(f[2]);
                QStringList problems;
                QByteArray bytes;
                // A movie that cannot be opened counts as bad with size 0, which also brings
                // smallest down to 0.
                if (!movie.open(QIODevice::ReadOnly)) {
                    problems << QStringLiteral("missing");
                } else {
                    bytes = movie.readAll();
                    problems = kiwaro::movies::CheckMovie(std::as_bytes(std::span(bytes.constData(), bytes.size())), inOrder);
                }
                ++movies;
                total += bytes.size();
                largest = std::max<qint64>(largest, bytes.size());
                // smallest starts at -1 to mean no movie seen yet; if no movie is checked, -1 is
                // what gets printed.
                smallest = smallest < 0 ? bytes.size() : std::min<qint64>(smallest, bytes.size());
                if (!problems.isEmpty()) {
                    ++bad;
                    std::printf("%s (%s, id %s): %s\n", qPrintable(f[2]), qPrintable(character), qPrintable(f[1]),
                                qPrintable(problems.join(QStringLiteral("; "))));
                }
            }
        }
    } catch (const kiwaro::Failure& e) {
        std::fprintf(stderr, "kiwaro_moviecheck: %s\n", e.what());
        return 1;
    }
    std::printf("%d movies checked, %d with problems; sizes %lld to %lld bytes, %lld bytes in all\n", movies, bad,
                static_cast<long long>(smallest), static_cast<long long>(largest), static_cast<long long>(total));
    // Exit 0 needs at least one movie checked and none with problems, so manifests with no movie
    // lines fail.
    return bad == 0 && movies > 0 ? 0 : 1;
}
