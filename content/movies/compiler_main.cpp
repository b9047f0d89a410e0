// Makes character movies at build time, one file <id>.swf per list entry asked for.
//   kiwaro_moviec --list qmt01.ini --ids 101,102 --table characters.tsv --strokes <hanzi-writer-data>
//                 --stroke-order stroke_order.tsv --reading-font F --pinyin-font F --hanzi-font F
//                 --out <folder> [--cache <folder>]
// A finished movie is kept in the content cache under a hash of everything that shapes it, so
// other build folders and later runs copy it instead of making it again.
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

#include "content/movies/cache.h"
#include "content/movies/compose.h"
#include "content/movies/moviedata.h"
#include "content/movies/voice.h"
#include "moviec_source_hash.h"
#include "platform/failure/failure.h"
#include "platform/swf/swf.h"

namespace {

using namespace kiwaro;
using namespace kiwaro::movies;

QRawFont LoadFont(const QString& file, QCryptographicHash& key) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw Failure(QStringLiteral("Cannot read the font %1").arg(file));
    const QByteArray bytes = f.readAll();
    key.addData(bytes);
    QRawFont font(bytes, 40, QFont::PreferNoHinting);
    if (!font.isValid()) throw Failure(QStringLiteral("%1 is not a font").arg(file));
    return font;
}

// Serialises a movie and copies its bytes into a QByteArray, the form the cache and WriteIfChanged
// take.
QByteArray MovieBytes(const swf::Movie& movie) {
    const std::vector<std::byte> bytes = swf::Write(movie, true);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

int Run(const QCommandLineParser& args) {
    const std::filesystem::path strokes = args.value(QStringLiteral("strokes")).toStdString();
    const std::filesystem::path out = args.value(QStringLiteral("out")).toStdString();
    // --cache replaces the folder from DefaultCacheFolder; movies go in its movies subfolder,
    // while the voice step is given the folder itself.
    const std::filesystem::path cacheFolder =
        args.isSet(QStringLiteral("cache")) ? std::filesystem::path(args.value(QStringLiteral("cache")).toStdString()) : DefaultCacheFolder();
    const CharacterTable table(args.value(QStringLiteral("table")).toStdString());
    const StrokeOrders orders(args.value(QStringLiteral("stroke-order")).toStdString());
    const std::vector<ListEntry> entries = ReadDefaultList(args.value(QStringLiteral("list")).toStdString());

    // The common hash covers the KIWARO_MOVIEC_SOURCE_HASH text and the bytes of the three font
    // files. It is worked out once and folded into each movie's key, so changing either one
    // changes every cache name.
    QCryptographicHash common(QCryptographicHash::Sha256);
    common.addData(QByteArrayLiteral(KIWARO_MOVIEC_SOURCE_HASH));
    // The fonts are loaded in the order reading, pinyin, hanzi, and that order also fixes the
    // order of their bytes in the hash.
    Fonts fonts{LoadFont(args.value(QStringLiteral("reading-font")), common),
                LoadFont(args.value(QStringLiteral("pinyin-font")), common),
                LoadFont(args.value(QStringLiteral("hanzi-font")), common)};
    const QByteArray commonKey = common.result();
    const ContentCache cache(cacheFolder / "movies");
    std::filesystem::create_directories(out);

    // Ids are comma separated and empty pieces are skipped, so "101,,102," asks for 101 and 102;
    // an id missing from the list throws Failure.
    for (const QString& idText : args.value(QStringLiteral("ids")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int id = idText.toInt();
        auto entry = std::find_if(entries.begin(), entries.end(), [&](const ListEntry& e) { return e.id == id; });
        if (entry == entries.end()) throw Failure(QStringLiteral("The list has no id %1").arg(idText));
        const CharacterLine& line = table.For(entry->character, entry->occurrence);

        QCryptographicHash key(QCryptographicHash::Sha256);
        key.addData(commonKey);
        key.addData(line.text.toUtf8());
        key.addData(StrokeFileBytes(strokes, entry->character));
        if (const std::vector<int>* order = orders.For(entry->character)) {
            // Each stroke index is followed by a space, so orders such as 1 12 and 11 2 hash
            // differently.
            for (const int stroke : *order) key.addData(QByteArray::number(stroke) + ' ');
        }
        // The cache name is the first 40 hex digits of the SHA-256, that is 160 bits, followed by
        // .swf.
        const QString name = QString::fromLatin1(key.result().toHex().left(40)) + QStringLiteral(".swf");

        QByteArray bytes;
        // On a hit the movie is taken from the cache, and no voice or composing happens.
        if (auto hit = cache.Get(name)) {
            bytes = *hit;
        } else {
            // The phrases spoken are the line's voice text followed by the numbered pinyin of each
            // example word, in order.
            QStringList phrases{line.voice};
            for (const ExampleWord& w : line.words) phrases << NumberedPinyin(w.pinyin);
            swf::DefineSound voice = SpeakPhrases(phrases, 1, cacheFolder);
            bytes = MovieBytes(ComposeMovie(line, ReadStrokes(strokes, entry->character, orders), fonts, std::move(voice)));
            // Put never throws, so a cache that cannot be written only means a later run composes
            // the movie again.
            cache.Put(name, bytes);
        }
        // Outputs are named by list id, not by hash, and a file whose bytes already match is left
        // untouched.
        WriteIfChanged(out / (std::to_string(id) + ".swf"), bytes);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    movies::KeepLargeBuffersInHeap();
    // The offscreen platform is chosen only when none is set, so QGuiApplication starts without a
    // display; a QT_QPA_PLATFORM that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser args;
    for (const char* option : {"list", "ids", "table", "strokes", "stroke-order", "reading-font", "pinyin-font", "hanzi-font", "out", "cache"}) {
        args.addOption(QCommandLineOption(QString::fromLatin1(option), QString(), QStringLiteral("value")));
    }
    args.process(app);
    // --cache is the only option that may be left out; any other missing option exits with 2
    // before any work is done.
    for (const char* required : {"list", "ids", "table", "strokes", "stroke-order", "reading-font", "pinyin-font", "hanzi-font", "out"}) {
        if (!args.isSet(QString::fromLatin1(required))) {
            std::fprintf(stderr, "kiwaro_moviec: --%s is required\n", required);
            return 2;
        }
    }
    try {
        return Run(args);
    } catch (const kiwaro::Failure& f) {
        std::fprintf(stderr, "kiwaro_moviec: %s\n", f.what());
        return 1;
    }
}
