// Renders one frame of a movie with our player on white, at the size of a picture of the same
// frame made by another player, and prints how far their ink agrees.
// Usage: bench_flashplayer_compare <movie.swf> <frame> <other.png> [ours.png]
//   frame: 1 is the first; 0 or less counts from the last, 0 being the last.
// Ink is a pixel clearly darker or more coloured than the white page. Printed: the ink of each
// picture, their overlap over their union (strict), and the share of each one's ink that has ink
// of the other within one pixel (tolerant of edge placement).
#include <QApplication>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/flashplayer/clock.h"
#include "platform/flashplayer/flashplayer.h"
#include "platform/swf/swf.h"

namespace {

bool Ink(QRgb p) {
    return 765 - (qRed(p) + qGreen(p) + qBlue(p)) > 90;
}

std::vector<bool> InkMask(const QImage& img) {
    std::vector<bool> mask(static_cast<std::size_t>(img.width() * img.height()));
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) mask[static_cast<std::size_t>(y * img.width() + x)] = Ink(img.pixel(x, y));
    }
    return mask;
}

// The share of `a`'s ink that has ink in `b` within one pixel.
double Covered(const std::vector<bool>& a, const std::vector<bool>& b, int w, int h) {
    long ink = 0, hit = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!a[static_cast<std::size_t>(y * w + x)]) continue;
            ++ink;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < w && ny < h && b[static_cast<std::size_t>(ny * w + nx)];
                }
            }
            hit += near;
        }
    }
    return ink ? double(hit) / ink : 1.0;
}

std::int64_t g_now = 0;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <movie.swf> <frame> <other.png> [ours.png]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString movie_path = QString::fromLocal8Bit(argv[1]);
    const int frame = std::atoi(argv[2]);
    QImage other(QString::fromLocal8Bit(argv[3]));
    if (other.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 1;
    }
    QFile file(movie_path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    const kiwaro::swf::Movie movie = kiwaro::swf::Read(std::as_bytes(std::span(bytes.constData(), bytes.size())));
    const int frames = static_cast<int>(std::count_if(movie.tags.begin(), movie.tags.end(), [](const kiwaro::swf::Tag& t) {
        return std::holds_alternative<kiwaro::swf::ShowFrame>(t);
    }));
    const int index = frame > 0 ? frame : frames + frame;
    if (index < 1 || index > frames) {
        std::fprintf(stderr, "the movie has %d frames, not %d\n", frames, frame);
        return 1;
    }

    kiwaro::flashplayer::InstallClock([] { return g_now; });
    QWidget page;
    page.resize(other.size());
    kiwaro::flashplayer::FlashPlayer* player = new kiwaro::flashplayer::FlashPlayer(&page);
    player->setGeometry(0, 0, other.width(), other.height());
    player->SetMovie(movie_path);
    g_now = static_cast<std::int64_t>(std::ceil((index - 1) * 1000.0 / movie.FramesPerSecond()));
    QImage ours(other.size(), QImage::Format_ARGB32_Premultiplied);
    ours.fill(Qt::white);
    player->render(&ours, QPoint(), QRegion(), QWidget::DrawChildren);  // on the white page only
    if (argc > 4) ours.save(QString::fromLocal8Bit(argv[4]));

    const int w = other.width(), h = other.height();
    const auto a = InkMask(ours);
    const auto b = InkMask(other.convertToFormat(QImage::Format_RGB32));
    long ink_a = 0, ink_b = 0, both = 0, either = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ink_a += a[i];
        ink_b += b[i];
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    std::printf("%s frame %d: ink ours %ld, other %ld; overlap/union %.3f; ours near other %.3f, other near ours %.3f\n",
                qPrintable(movie_path.section(QLatin1Char('/'), -2)), index, ink_a, ink_b,
                either ? double(both) / either : 1.0, Covered(a, b, w, h), Covered(b, a, w, h));
    return 0;
}
