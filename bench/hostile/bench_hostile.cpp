// What hostile input costs the window's thread:
//   pages: the advertisement view showing crafted pages (the longest single stretch on the
//          window's thread: showing the page, every event of its layout, painting it);
//   movies: setting crafted movies on the movie widget and painting the first frame;
//   ours: the most any frame of our own movies paints, against the player's bounds.
// Usage: bench_hostile [--raw] [movie folder...]   (--raw also times the pages given straight to
// a text browser, without the view's bounds: minutes for the worst of them)
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "platform/flashplayer/flashplayer.h"
#include "platform/flashplayer/paint_bounds.h"
#include "platform/swf/swf.h"
#include "platform/web/web.h"
#include "tests/support/crafted_movies.h"

namespace {

using namespace kiwaro;

// Uses the nanosecond count so that stretches under one millisecond keep their fraction: 2,500,000
// ns prints as 2.5 ms.
double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// The longest single stretch: the call itself, then each event until the layout has settled.
double WorstStretch(const std::function<void()>& show, QWidget& view) {
    QElapsedTimer t;
    t.start();
    show();
    double worst = Ms(t);
    QElapsedTimer settle;
    settle.start();
    // Events are pumped for a fixed 600 ms, not until the queue is empty, because a layout can
    // post further events. Each processEvents call is timed on its own, so the result is the
    // longest single turn, not their sum.
    while (settle.elapsed() < 600) {
        QElapsedTimer e;
        e.start();
        QCoreApplication::processEvents();
        worst = std::max(worst, Ms(e));
    }
    // Painting is timed on its own, after the loop, into an image of the view's current size. It
    // counts only if it is longer than every earlier stretch.
    QImage image(view.size(), QImage::Format_RGB32);
    QElapsedTimer paint;
    paint.start();
    view.render(&image);
    return std::max(worst, Ms(paint));
}

struct Page {
    const char* name;
    QByteArray html;
};

std::vector<Page> Pages() {
    // Builds `rows` rows of `columns` cells, with no closing tags on either. grid(20, 20) gives
    // the 400 cells of the case at the bounds.
    const auto grid = [](int rows, int columns) {
        return "<table>" + ("<tr>" + QByteArray("<td>x").repeated(columns)).repeated(rows) + "</table>";
    };
    return {
        {"1 MB of nested tables", QByteArray("<table><tr><td>").repeated((1 << 20) / 16)},
        {"50,000 nested lists", QByteArray("<ul><li>x").repeated(50000)},
        {"300 x 300 table", grid(300, 300)},
        {"1 MB of text", QByteArray("abcd efgh ").repeated(100000)},
        {"1 MB preformatted", "<pre>" + QByteArray("abcdefgh\n").repeated(110000)},
        {"at the bounds: tables six deep", QByteArray("<table><tr><td>x y z").repeated(6)},
        {"at the bounds: 400 cells", grid(20, 20)},
        {"at the bounds: 1500 elements", QByteArray("<p>hello").repeated(1500)},
        {"at the bounds: 16 K characters", QByteArray("识字").repeated(2700) + QByteArray("x").repeated(10900)},
        {"at the bounds: lists 48 deep", QByteArray("<ul><li>x").repeated(24)},
        {"at the bounds: huge fonts", QByteArray("<p style=\"font-size:4000px\">识字乐园</p>").repeated(200)},
    };
}

void BenchPages(bool raw) {
    std::printf("advertisement pages (200 x 400 view): longest stretch on the window's thread\n");
    double worst = 0;
    for (const Page& page : Pages()) {
        // A fresh view for each page keeps one page's layout from affecting the next. The
        // processEvents after show lets the first show and layout events run before timing starts.
        web::PageView view;
        view.resize(200, 400);
        view.show();
        QCoreApplication::processEvents();
        bool shown = false;
        // `shown` holds what ShowPage returns, and false is printed as "refused". The loopback URL
        // serves only as the page's address.
        const double ms = WorstStretch(
            [&] { shown = view.ShowPage(QUrl(QStringLiteral("http://127.0.0.1:9/")), page.html, "text/html; charset=utf-8"); },
            view);
        worst = std::max(worst, ms);
        std::printf("  %-34s %8.1f ms  %s\n", page.name, ms, shown ? "shown" : "refused");
        std::fflush(stdout);
    }
    std::printf("  worst page: %.1f ms (goal < 100)\n", worst);
    // Without --raw the unbounded text-browser pass is skipped. The usage note says that pass
    // takes minutes for the worst pages.
    if (!raw) return;
    std::printf("the same pages straight into a text browser, without bounds\n");
    for (const Page& page : Pages()) {
        QTextBrowser view;
        view.resize(200, 400);
        view.show();
        // The whole page is decoded as UTF-8 and handed to setHtml, with none of the view's
        // bounds, so these times are the cost the bounds avoid.
        const double ms = WorstStretch([&] { view.setHtml(QString::fromUtf8(page.html)); }, view);
        std::printf("  %-34s %8.1f ms\n", page.name, ms);
        std::fflush(stdout);
    }
}

// `outer` sprites each holding `inner` stars of `edges` edges.
swf::Movie NestedMovie(std::uint16_t outer, std::uint16_t inner, int edges) {
    // The sprite's placements refer to character 1, the star, and the outer placements refer to 2,
    // the sprite. NestedMovie(100, 100, 4000) therefore shows 10,000 stars, or 40 million edges,
    // while NestedMovie(5, 5, 4000) shows 25 stars, or 100,000 edges.
    swf::DefineSprite sprite;
    sprite.id = 2;
    sprite.frame_count = 1;
    for (std::uint16_t d = 1; d <= inner; ++d) sprite.tags.push_back(testing::PlaceAt(d, 1));
    sprite.tags.push_back(swf::ShowFrame{});
    std::vector<swf::Tag> tags{testing::Star(1, edges), sprite};
    for (std::uint16_t d = 1; d <= outer; ++d) tags.push_back(testing::PlaceAt(d, 2));
    tags.push_back(swf::ShowFrame{});
    return testing::CraftedMovie(std::move(tags));
}

void BenchMovies(const QTemporaryDir& dir) {
    std::printf("crafted movies (600 x 480 widget): set the movie and paint its first frame\n");
    struct Crafted { const char* name; swf::Movie movie; };
    const Crafted crafted[] = {{"100,000 edges back and forth", testing::LongShapeMovie(100000)},
                               {"400,000 edges back and forth", testing::LongShapeMovie(400000)},
                               {"100 x 100 sprites of 4000-edge stars", NestedMovie(100, 100, 4000)},
                               {"at the bound: a star of 100,000 edges",
                                testing::CraftedMovie({testing::Star(1, 100000), testing::PlaceAt(1, 1), swf::ShowFrame{}})},
                               {"at the bound: 5 x 5 stars of 4000 edges", NestedMovie(5, 5, 4000)}};
    for (const Crafted& c : crafted) {
        const auto bytes = swf::Write(c.movie, true);
        const QString path = dir.filePath(QStringLiteral("crafted.swf"));
        // Every case reuses one path. Truncate keeps a shorter movie from keeping the tail of a
        // longer one written there before.
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        f.close();
        QWidget panel;
        panel.resize(600, 480);
        auto* player = new flashplayer::FlashPlayer(&panel);
        player->setGeometry(0, 0, 600, 480);
        QImage image(600, 480, QImage::Format_ARGB32_Premultiplied);
        // One timer spans both loading the movie and painting its first frame. If either throws,
        // the case prints "refused", and the time covers the work done until the throw.
        QElapsedTimer t;
        t.start();
        QString outcome = QStringLiteral("played");
        try {
            player->SetMovie(path);
            // Rendering the panel paints the player, which is its child and fills all of its area.
            panel.render(&image);
        } catch (const std::exception&) {
            outcome = QStringLiteral("refused");
        }
        std::printf("  %-34s %7zu bytes %10.1f ms  %s\n", c.name, bytes.size(), Ms(t), qPrintable(outcome));
        std::fflush(stdout);
    }
}

void BenchOurMovies(const QStringList& folders) {
    // The largest figure of each kind over all our movies, and the movie that has it.
    struct Figure {
        const char* what;
        double bound;
        double (*of)(const flashplayer::PaintLoad&);
        double most = 0;
        QString where;
    };
    // Each entry pairs one of the player's bound constants with a function that reads the matching
    // PaintLoad field, so a single loop can compare every kind.
    Figure figures[] = {
        {"edges in a frame", double(flashplayer::kMaxFrameEdges), [](const flashplayer::PaintLoad& l) { return double(l.edges); }},
        {"objects in a frame", double(flashplayer::kMaxFrameInstances), [](const flashplayer::PaintLoad& l) { return double(l.instances); }},
        {"edges defined", double(flashplayer::kMaxMovieEdges), [](const flashplayer::PaintLoad& l) { return double(l.defined); }},
        {"stages painted in a frame", flashplayer::kMaxFrameStages, [](const flashplayer::PaintLoad& l) { return l.stages; }},
        {"masks in a frame", double(flashplayer::kMaxFrameMasks), [](const flashplayer::PaintLoad& l) { return double(l.masks); }},
        {"sounds defined", double(flashplayer::kMaxMovieSounds), [](const flashplayer::PaintLoad& l) { return double(l.sounds); }},
        {"sounds started in a frame", double(flashplayer::kMaxFrameSounds), [](const flashplayer::PaintLoad& l) { return double(l.started); }},
    };
    int count = 0;
    for (const QString& folder : folders) {
        QDirIterator it(folder, {QStringLiteral("*.swf")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QByteArray bytes = f.readAll();
            try {
                // The figures are compared one by one, so each maximum may come from a different
                // movie.
                const auto load = flashplayer::WorstFrame(swf::Read(std::as_bytes(std::span(bytes.constData(), bytes.size()))));
                ++count;
                for (Figure& figure : figures) {
                    // The strict comparison keeps the first movie found when two tie. A figure
                    // that stays at zero keeps an empty `where`.
                    if (figure.of(load) > figure.most) figure.most = figure.of(load), figure.where = path;
                }
            } catch (const std::exception&) {
                std::printf("  not a movie: %s\n", qPrintable(path));
            }
        }
    }
    std::printf("our %d movies under %s:\n", count, qPrintable(folders.join(QStringLiteral(", "))));
    for (const Figure& figure : figures) {
        // The margin is the bound over the most: a bound of 100,000 against a most of 25,000
        // prints 4.0x. When the most is zero it prints 0.0.
        std::printf("  most %-26s %10.1f  bound %8.0f  margin %7.1fx  %s\n", figure.what, figure.most, figure.bound,
                    figure.most > 0 ? figure.bound / figure.most : 0.0, qPrintable(figure.where));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool raw = false;
    QStringList folders;
    // Any argument other than --raw is taken as a movie folder, wherever it appears in the list.
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--raw") {
            raw = true;
        } else {
            folders << QString::fromLocal8Bit(argv[i]);
        }
    }
    // The temporary folder lives for the whole of main, so BenchMovies can write every crafted
    // movie to one file inside it.
    QTemporaryDir dir;
    // With no folder given, the content folder under the build directory is searched recursively
    // for movies.
    if (folders.isEmpty()) folders << QStringLiteral(KIWARO_BENCH_BUILD_DIR "/content");
    BenchOurMovies(folders);
    BenchMovies(dir);
    BenchPages(raw);
    return 0;
}
