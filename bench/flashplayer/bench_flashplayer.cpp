// The movie widget's costs at the lesson window's size (600 x 480, anti-aliased):
//   load: set the movie path (read, parse, build every shape's paths) and paint the first frame;
//   frame: run one frame and paint it, for every frame of the movie;
//   cpu: the share of one core the process uses while a movie plays on the real clock.
// Usage: bench_flashplayer [movie.swf ...]   (default: the character movies of the build folder,
// or, before they exist, a movie of like complexity made here)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/audio/output.h"
#include "platform/flashplayer/clock.h"
#include "platform/flashplayer/flashplayer.h"
#include "platform/swf/shape_builder.h"
#include "platform/swf/swf.h"

namespace {

using namespace kiwaro;
using flashplayer::FlashPlayer;
using flashplayer::InstallClock;

// Takes the element at index size / 2, the upper of the two middles for an even count: {1, 2, 3,
// 4} gives 3; an empty vector gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// CPU time of the whole process, all threads, in seconds.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// A stand-in of a character movie's weight: a grid, twelve strokes of curved outlines, each
// revealed through a growing mask over six frames, three lines of glyph-like text.
swf::Movie LikeACharacterMovie() {
    std::vector<swf::Tag> tags;
    swf::ShapeBuilder grid;
    auto grid_line = grid.AddLine(30, {220, 60, 60, 255});
    grid.SetStyle(0, 0, grid_line);
    // Five vertical and five horizontal lines, 1500 units apart, from 1500 to 7500 across and 1000
    // to 7000 down.
    for (int i = 0; i <= 4; ++i) {
        grid.MoveTo(1500 + i * 1500, 1000);
        grid.LineTo(1500 + i * 1500, 7000);
        grid.MoveTo(1500, 1000 + i * 1500);
        grid.LineTo(7500, 1000 + i * 1500);
    }
    tags.push_back(grid.Build(1));
    swf::PlaceObject2 place_grid;
    place_grid.depth = 1;
    place_grid.character_id = 1;
    tags.push_back(place_grid);

    // A closed wobbly ellipse: the radius swings by 20% five times round, the height is squashed
    // to 0.4, and point `edges` lands back on point 0 at 2π, closing the outline with one curve
    // per edge.
    auto blob = [](std::uint16_t id, double cx, double cy, double r, int edges, swf::Rgba color) {
        swf::ShapeBuilder b;
        b.SetStyle(0, b.AddFill(color), 0);
        for (int i = 0; i <= edges; ++i) {
            double a = 2 * M_PI * i / edges;
            double wobble = r * (1 + 0.2 * std::sin(5 * a));
            auto x = static_cast<std::int32_t>(cx + wobble * std::cos(a));
            auto y = static_cast<std::int32_t>(cy + wobble * 0.4 * std::sin(a));
            if (i == 0) {
                b.MoveTo(x, y);
            } else {
                // The control point sits at the angle halfway back to the previous point, pushed
                // 5% outward.
                double m = a - M_PI / edges;
                b.CurveTo(static_cast<std::int32_t>(cx + wobble * std::cos(m) * 1.05),
                          static_cast<std::int32_t>(cy + wobble * 0.4 * std::sin(m) * 1.05), x, y);
            }
        }
        return b.Build(id);
    };
    for (int line = 0; line < 3; ++line) {
        // Three wide blobs of 240 curved edges each, placed once and shown in every frame.
        tags.push_back(blob(static_cast<std::uint16_t>(2 + line), 5000, 7400 + line * 200.0, 2500, 240, {30, 30, 30, 255}));
        swf::PlaceObject2 p;
        p.depth = static_cast<std::uint16_t>(2 + line);
        p.character_id = static_cast<std::uint16_t>(2 + line);
        tags.push_back(p);
    }
    tags.push_back(swf::ShowFrame{});
    std::uint16_t frames = 1;
    for (int stroke = 0; stroke < 12; ++stroke) {
        // Stroke s uses ids 10 + 2s and 11 + 2s (stroke 11: 32 and 33); the mask's depth equals
        // its id, and the ink sits one depth above.
        auto mask_id = static_cast<std::uint16_t>(10 + 2 * stroke);
        auto ink_id = static_cast<std::uint16_t>(11 + 2 * stroke);
        swf::ShapeBuilder mask;
        mask.SetStyle(0, mask.AddFill({0, 0, 0, 255}), 0);
        const swf::Point box[] = {{0, -600}, {2000, -600}, {2000, 600}, {0, 600}};
        mask.Polygon(box);
        tags.push_back(mask.Build(mask_id));
        tags.push_back(blob(ink_id, 2500 + stroke * 400.0, 2000 + stroke * 400.0, 1500, 40, {200, 30, 30, 255}));
        auto depth = static_cast<std::uint16_t>(10 + 2 * stroke);
        for (int step = 1; step <= 6; ++step) {
            swf::PlaceObject2 m;
            m.depth = depth;
            // The first step places the mask with a clip depth covering the ink's depth; the next
            // five only move it at that depth.
            m.move = step > 1;
            if (step == 1) {
                m.character_id = mask_id;
                m.clip_depth = static_cast<std::uint16_t>(depth + 1);
            }
            swf::Matrix grow = swf::Matrix::RotateScale(0, 1, 1000 + stroke * 400, 2000 + stroke * 400);
            // The horizontal scale is step / 1.5, growing from about 0.67 at step 1 to 4 at step
            // 6.
            grow.scale_x = swf::ToFixed(step / 1.5);
            m.matrix = grow;
            tags.push_back(m);
            if (step == 1) {
                swf::PlaceObject2 ink;
                ink.depth = static_cast<std::uint16_t>(depth + 1);
                ink.character_id = ink_id;
                tags.push_back(ink);
            }
            tags.push_back(swf::ShowFrame{});
            ++frames;
        }
    }
    // 24 held frames end the movie: 1 + 12 × 6 + 24 = 97 frames in all.
    for (int hold = 0; hold < 24; ++hold, ++frames) tags.push_back(swf::ShowFrame{});
    swf::Movie movie;
    movie.frame_count = frames;
    movie.tags = std::move(tags);
    return movie;
}

// The .swf files of grade1 to grade6 under the build folder, each folder in name order; a missing
// folder adds nothing.
QStringList CharacterMovies() {
    QStringList found;
    for (int grade = 1; grade <= 6; ++grade) {
        QDir dir(QStringLiteral(KIWARO_BENCH_BUILD_DIR "/content/movies/grade%1").arg(grade));
        for (const QString& name : dir.entryList({QStringLiteral("*.swf")}, QDir::Files, QDir::Name)) {
            found << dir.filePath(name);
        }
    }
    return found;
}

// The time, in milliseconds, that the clock main installs reports; Measure sets it to place each
// frame.
std::int64_t g_now = 0;

struct Figures {
    double load_ms = 0, load_best_ms = 0, frame_median_ms = 0, frame_max_ms = 0;
    int frames = 0;
};

// Times 30 loads, each from time zero, as SetMovie plus the first render, then reads the movie
// itself to count its frames and renders each one at its due time.
Figures Measure(const QString& path) {
    QWidget panel;
    panel.resize(600, 480);
    FlashPlayer* player = new FlashPlayer(&panel);
    player->setGeometry(0, 0, 600, 480);
    QImage image(600, 480, QImage::Format_ARGB32_Premultiplied);
    Figures f;

    std::vector<double> loads;
    for (int run = 0; run < 30; ++run) {
        g_now = 0;
        image.fill(Qt::white);
        QElapsedTimer t;
        t.start();
        player->SetMovie(path);
        player->render(&image);
        loads.push_back(t.nsecsElapsed() / 1e6);
    }
    f.load_ms = Median(loads);
    f.load_best_ms = *std::min_element(loads.begin(), loads.end());

    QFile file(path);
    // The file is parsed apart from the player only for the frame count and frame rate.
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    const swf::Movie movie = swf::Read(std::as_bytes(std::span(bytes.constData(), bytes.size())));
    // A movie with no ShowFrame still counts as one frame, so `costs` is never empty.
    f.frames = std::max<int>(1, static_cast<int>(std::count_if(movie.tags.begin(), movie.tags.end(), [](const swf::Tag& t) {
                                     return std::holds_alternative<swf::ShowFrame>(t);
                                 })));
    // Each frame's cost is its best of three passes: on a shared machine the other passes
    // mostly measure the neighbours.
    std::vector<double> costs(static_cast<std::size_t>(f.frames), 1e9);
    for (int pass = 0; pass < 3; ++pass) {
        g_now = 0;
        player->SetMovie(path);
        for (int frame = 0; frame < f.frames; ++frame) {
            // Rounding up keeps the clock at or past each frame's time: at 24 fps, frame 5 is due
            // at 208.33 ms and the clock is set to 209.
            g_now = static_cast<std::int64_t>(std::ceil(frame * 1000.0 / movie.FramesPerSecond()));
            image.fill(Qt::white);
            QElapsedTimer t;
            t.start();
            player->render(&image);
            auto& best = costs[static_cast<std::size_t>(frame)];
            best = std::min(best, t.nsecsElapsed() / 1e6);
        }
    }
    f.frame_median_ms = Median(costs);
    f.frame_max_ms = *std::max_element(costs.begin(), costs.end());
    return f;
}

// The share of one core while the movie plays for `seconds` on the real clock, shown on a
// panel with a picture, with its sound mixed on the clock output.
double CpuShare(const QString& path, double seconds) {
    // From here the player no longer reads g_now.
    InstallClock({});
    audio::InstallOutput(audio::MakeClockOutput());
    QWidget panel;
    panel.resize(800, 600);
    panel.setAutoFillBackground(true);
    FlashPlayer* player = new FlashPlayer(&panel);
    player->setGeometry(-56, 28, 600, 480);
    panel.show();
    player->SetMovie(path);
    // Lets the panel show and the load settle before the CPU count starts.
    QCoreApplication::processEvents();
    double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    // CPU seconds over wall seconds: 0.2 s of CPU in 10 s gives 0.02, printed as 2 %.
    double share = (CpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
    // The movie is cleared before the clock output it mixes on is removed.
    player->SetMovie(QString());
    audio::InstallOutput(nullptr);
    return share;
}

}  // namespace

// Measures the named movies, or the built character movies, or else one generated here, then plays
// the first for 10 s to take its CPU share.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList movies;
    for (int i = 1; i < argc; ++i) movies << QString::fromLocal8Bit(argv[i]);
    // Declared before the movie list so a generated movie's file lasts until main returns.
    QTemporaryDir temp;
    if (movies.isEmpty()) movies = CharacterMovies();
    if (movies.isEmpty()) {
        QString made = temp.filePath(QStringLiteral("like_a_character.swf"));
        auto bytes = swf::Write(LikeACharacterMovie(), true);
        QFile f(made);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        f.close();
        movies << made;
        std::printf("no character movies built; measuring a movie of like complexity\n");
    }

    // Installed after Measure's movies are chosen; Measure drives this clock through g_now.
    InstallClock([] { return g_now; });
    std::vector<double> loads, bests, medians, worst;
    std::printf("%-28s %7s %9s %9s %10s %10s\n", "movie", "frames", "load ms", "best ms", "frame ms", "max ms");
    for (const QString& m : movies) {
        Figures f = Measure(m);
        loads.push_back(f.load_ms);
        bests.push_back(f.load_best_ms);
        medians.push_back(f.frame_median_ms);
        worst.push_back(f.frame_max_ms);
        // Names each movie by its last two path parts, such as grade1/name.swf.
        std::printf("%-28s %7d %9.2f %9.2f %10.3f %10.3f\n", qPrintable(m.section(QLatin1Char('/'), -2)), f.frames,
                    f.load_ms, f.load_best_ms, f.frame_median_ms, f.frame_max_ms);
    }
    std::printf("median over %d movies: load and first frame %.2f ms, best %.2f ms (goal <= 5); one frame %.3f ms "
                "(goal <= 2); worst frame %.3f ms\n",
                static_cast<int>(movies.size()), Median(loads), Median(bests), Median(medians),
                *std::max_element(worst.begin(), worst.end()));
    // `movies` cannot be empty here: a generated movie is added whenever nothing else was found.
    double share = CpuShare(movies.front(), 10.0);
    std::printf("cpu while %s plays for 10 s: %.2f %% of one core (goal < 3)\n",
                qPrintable(QFileInfo(movies.front()).fileName()), share * 100);
    return 0;
}
