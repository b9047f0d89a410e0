// Makes the two stroke tables the program carries for every character of the six default lists,
// its strokes in the corrected writing order: the medians the lesson windows check the child's
// strokes against, each thinned to the few points that keep its shape, and the outlines the
// practice sheets draw.
//   kiwaro_make_stroke_tables --strokes <hanzi-writer-data> --stroke-order stroke_order.tsv
//                             --medians medians.bin --outlines outlines.bin qmt01.ini ... qmt06.ini
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <map>

#include "content/movies/cache.h"
#include "content/movies/moviedata.h"
#include "lesson/strokes/median_table.h"
#include "lesson/strokes/outline_table.h"
#include "platform/failure/failure.h"

namespace {

using namespace kiwaro;

constexpr double kBox = 1024.0;      // the stroke data's box
constexpr double kTolerance = 6.0;   // in the data's units: under a third of a pad pixel off

double DistanceToChord(const QPointF& p, const QPointF& a, const QPointF& b) {
    const QPointF d = b - a;
    const double squared = QPointF::dotProduct(d, d);
    if (squared == 0) return std::hypot(p.x() - a.x(), p.y() - a.y());
    const double t = std::clamp(QPointF::dotProduct(p - a, d) / squared, 0.0, 1.0);
    const QPointF on = a + d * t;
    return std::hypot(p.x() - on.x(), p.y() - on.y());
}

// Keeps the points that lie further than the tolerance from the chord of their neighbours kept.
void Thin(const std::vector<QPointF>& line, std::size_t from, std::size_t to, std::vector<bool>& keep) {
    double worst = 0;
    std::size_t at = from;
    for (std::size_t i = from + 1; i < to; ++i) {
        const double d = DistanceToChord(line[i], line[from], line[to]);
        if (d > worst) {
            worst = d;
            at = i;
        }
    }
    if (worst <= kTolerance) return;
    keep[at] = true;
    Thin(line, from, at, keep);
    Thin(line, at, to, keep);
}

strokes::Polyline Median(const std::vector<QPointF>& line) {
    std::vector<bool> keep(line.size(), false);
    keep.front() = keep.back() = true;
    Thin(line, 0, line.size() - 1, keep);
    strokes::Polyline out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (keep[i]) out.push_back({line[i].x() / kBox, line[i].y() / kBox});
    }
    return out;
}

int Run(const QCommandLineParser& args) {
    const std::filesystem::path data = args.value(QStringLiteral("strokes")).toStdString();
    const movies::StrokeOrders orders(args.value(QStringLiteral("stroke-order")).toStdString());
    std::map<char32_t, strokes::Medians> table;
    std::map<char32_t, strokes::Outlines> outlines;
    for (const QString& list : args.positionalArguments()) {
        for (const movies::ListEntry& entry : movies::ReadDefaultList(list.toStdString())) {
            const char32_t character = entry.character.toUcs4().value(0);
            if (table.contains(character)) continue;
            strokes::Medians medians;
            strokes::Outlines shapes;
            for (const movies::Stroke& stroke : movies::ReadStrokes(data, entry.character, orders)) {
                medians.push_back(Median(stroke.median));
                shapes.push_back(stroke.outline);
            }
            table.emplace(character, std::move(medians));
            outlines.emplace(character, std::move(shapes));
        }
    }
    const std::vector<std::byte> bytes = strokes::EncodeMedianTable(table);
    movies::WriteIfChanged(args.value(QStringLiteral("medians")).toStdString(),
                           QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    const QByteArray shapes = strokes::EncodeOutlineTable(outlines);
    movies::WriteIfChanged(args.value(QStringLiteral("outlines")).toStdString(), shapes);
    std::printf("kiwaro_make_stroke_tables: %zu characters; medians %zu bytes, outlines %lld bytes\n", table.size(), bytes.size(),
                static_cast<long long>(shapes.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    for (const char* option : {"strokes", "stroke-order", "medians", "outlines"}) {
        args.addOption(QCommandLineOption(QString::fromLatin1(option), QString(), QStringLiteral("value")));
    }
    args.process(app);
    for (const char* required : {"strokes", "stroke-order", "medians", "outlines"}) {
        if (!args.isSet(QString::fromLatin1(required))) {
            std::fprintf(stderr, "kiwaro_make_stroke_tables: --%s is required\n", required);
            return 2;
        }
    }
    try {
        return Run(args);
    } catch (const kiwaro::Failure& f) {
        std::fprintf(stderr, "kiwaro_make_stroke_tables: %s\n", f.what());
        return 1;
    }
}
