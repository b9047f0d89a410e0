// Draws frames of a movie to PNG files: kiwaro_movieframe <movie.swf> <width> <height> <out.png> <frame>...
// A frame of 0 or less counts from the end (0 is the last frame).
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "content/movies/frame.h"
#include "platform/failure/failure.h"

int main(int argc, char** argv) {
    // Defaults to the offscreen platform, so the tool runs without a display. A platform set by
    // the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // At least one frame number must follow the four fixed arguments.
    if (argc < 6) {
        std::fprintf(stderr, "usage: kiwaro_movieframe <movie.swf> <width> <height> <out.png> <frame>...\n");
        return 2;
    }
    try {
        QFile f(QString::fromLocal8Bit(argv[1]));
        if (!f.open(QIODevice::ReadOnly)) throw kiwaro::Failure(QStringLiteral("Cannot read %1").arg(f.fileName()));
        const QByteArray bytes = f.readAll();
        const auto movie = kiwaro::swf::Read(std::as_bytes(std::span(bytes.constData(), bytes.size())));
        const QSize size(std::atoi(argv[2]), std::atoi(argv[3]));
        const QString out = QString::fromLocal8Bit(argv[4]);
        for (int i = 5; i < argc; ++i) {
            int frame = std::atoi(argv[i]);
            // A frame of 0 maps to frame_count. With 120 frames, 0 gives 120 and -5 gives 115.
            if (frame <= 0) frame += movie.frame_count;
            // A single frame is written to out as given. With several frames, each one inserts -N
            // before .png, so out.png with frame 7 becomes out-7.png.
            QString name = argc == 6 ? out : QString(out).replace(QStringLiteral(".png"), QStringLiteral("-%1.png").arg(frame));
            // A failed save stops the run, and any frames still to come are not drawn.
            if (!kiwaro::movies::RenderFrame(movie, frame, size).save(name)) throw kiwaro::Failure(QStringLiteral("Cannot write %1").arg(name));
            std::printf("%s: frame %d of %d\n", qPrintable(name), frame, movie.frame_count);
        }
    } catch (const kiwaro::Failure& e) {
        std::fprintf(stderr, "kiwaro_movieframe: %s\n", e.what());
        return 1;
    }
    return 0;
}
