// The built movies in an independent player (ruffle in headless chromium, see ruffle/render.js):
// nothing written in the first frame, the whole character in the last, as our reader draws it.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <cstdio>

#include "content/movies/compose.h"
#include "content/movies/frame.h"
#include "movies/movie_fixture.h"
#include "platform/swf/swf.h"
#include "support/temp_app_folder.h"

using namespace kiwaro;

namespace {

// The movie file of an id, from a grade's manifest ("CUSTOM <id> <file>").
QString MovieFile(const char* manifest, int id) {
    QFile f(QString::fromUtf8(manifest));
    if (!f.open(QIODevice::ReadOnly)) return {};
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() == 3 && fields[1].toInt() == id) return fields[2];
    }
    return {};
}

// Pixels of the stroke ink colour inside the character's box, in an image of the stage at 1.2 times.
int Ink(const QImage& image) {
    const QRectF b = movies::CharacterBox();
    const QRect box(QPoint(int(b.left() * 1.2), int(b.top() * 1.2)), QPoint(int(b.right() * 1.2), int(b.bottom() * 1.2)));
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() < 80 && c.green() < 80 && c.blue() < 100;
        }
    }
    return n;
}

QImage Ruffle(const QString& movie, int frame, const std::filesystem::path& out) {
    QProcess node;
    node.start(QStringLiteral("node"), {QString::fromStdString((kiwaro::testing::SourceDir() / "tests/movies/ruffle/render.js").string()),
                                        movie, QStringLiteral("600"), QStringLiteral("480"), QString::number(frame),
                                        QString::fromStdString(out.string()), QStringLiteral("--timeout"), QStringLiteral("150")});
    node.waitForFinished(170000);
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    return QImage(QString::fromStdString(out.string()));
}

struct Sample {
    const char* manifest;
    int grade;
    int id;
};

class PlayerTest : public ::testing::TestWithParam<Sample> {};

}  // namespace

TEST_P(PlayerTest, TheLastFrameShowsTheWholeCharacter) {
    const QString movie = MovieFile(GetParam().manifest, GetParam().id);
    ASSERT_FALSE(movie.isEmpty());
    QFile f(movie);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const swf::Movie ours = swf::Read(std::as_bytes(std::span(bytes.constData(), bytes.size())));
    kiwaro::testing::TempAppFolder folder(false);

    const int expected = Ink(movies::RenderFrame(ours, ours.frame_count, QSize(600, 480)));
    ASSERT_GT(expected, 1000);
    const QImage last = Ruffle(movie, 0, folder / "last.png");
    ASSERT_EQ(last.size(), QSize(600, 480));
    const int shown = Ink(last);
    EXPECT_NEAR(shown, expected, expected * 0.1) << "ruffle shows " << shown << " ink pixels, our reader " << expected;
    std::printf("ink pixels in the last frame: ruffle %d, our reader %d\n", shown, expected);

    const QImage first = Ruffle(movie, 1, folder / "first.png");
    EXPECT_LT(Ink(first), expected / 50);  // only the pale copy: nothing written yet
}

INSTANTIATE_TEST_SUITE_P(Samples, PlayerTest,
                         ::testing::Values(Sample{KIWARO_MOVIES_MANIFEST_1, 1, 121}, Sample{KIWARO_MOVIES_MANIFEST_6, 6, 110}),
                         [](const auto& info) { return "grade" + std::to_string(info.param.grade) + "_" + std::to_string(info.param.id); });
