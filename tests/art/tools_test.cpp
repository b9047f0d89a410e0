// The build-time picture tool: frames of an SVG, pixel maps, sticker edges and GIF writing.
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <stdexcept>

#include "art/qt_app.h"
#include "content/art/tool/art_tools.h"

namespace kiwaro::art {
namespace {

using kiwaro::testing::App;

// The fixture SVG has a blue full square shown only on the frames listed in data-frames. It also
// has a red top-left square whose x and fill step through semicolon-separated lists. data-note
// drives nothing, but it is still a data- attribute that the output must lose.
const QByteArray kDotSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
  <rect width="10" height="10" fill="#0000ff" data-frames="1 2"/>
  <rect x="0" y="0" width="5" height="5" fill="#ff0000" data-anim-x="0;5;0;5" data-anim-fill="#ff0000;#00ff00" data-note="x"/>
</svg>)";

// Each case gives a frame and what it should show. Frame 7 checks that each list wraps by its own
// length: 7 mod 4 = 3 picks x "5", and 7 mod 2 = 1 picks fill "#00ff00". Blue stays hidden on
// frame 7 because 7 is not in "1 2".
TEST(SvgForFrame, ShowsChangesAndStripsFrameAttributes) {
    struct Case {
        int frame;
        bool blueShown;
        QByteArray redX, fill;
    };
    for (const Case& c : {Case{0, false, "0", "#ff0000"}, Case{1, true, "5", "#00ff00"},
                          Case{2, true, "0", "#ff0000"}, Case{7, false, "5", "#00ff00"}}) {
        const QByteArray out = SvgForFrame(kDotSvg, c.frame);
        // A hidden element is expected to stay in the output, marked display="none", rather than
        // being removed.
        EXPECT_EQ(out.contains("display=\"none\""), !c.blueShown) << "frame " << c.frame;
        EXPECT_TRUE(out.contains("x=\"" + c.redX + "\"")) << "frame " << c.frame << ": " << out.constData();
        EXPECT_TRUE(out.contains("fill=\"" + c.fill + "\"")) << "frame " << c.frame;
        // No data- attribute of any kind may survive, including ones like data-note that change
        // nothing.
        EXPECT_FALSE(out.contains("data-")) << out.constData();
    }
}

TEST(SvgForFrame, RenderedFramesDiffer) {
    App();
    // On frame 0, blue is hidden and red sits at x 0. On frame 1, blue shows and red has moved to
    // x 5 and turned green. So (2,2) is red and then blue, (8,8) is clear on frame 0, and (7,2) is
    // green on frame 1.
    const QImage first = RenderSvg(SvgForFrame(kDotSvg, 0), {10, 10});
    const QImage second = RenderSvg(SvgForFrame(kDotSvg, 1), {10, 10});
    EXPECT_EQ(first.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(first.pixel(8, 8)), 0);
    EXPECT_EQ(second.pixel(2, 2), qRgb(0, 0, 255));
    EXPECT_EQ(second.pixel(7, 2), qRgb(0, 255, 0));
}

TEST(SvgForFrame, RejectsBrokenSources) {
    // The first source is malformed XML with an unclosed g. The second has a data-frames list that
    // is not numbers. Both must throw instead of giving output.
    for (const QByteArray& bad : {QByteArray("<svg><g></svg>"), QByteArray("<svg><g data-frames=\"one\"/></svg>")}) {
        EXPECT_THROW(SvgForFrame(bad, 0), std::runtime_error) << bad.constData();
    }
    EXPECT_THROW(RenderSvg("<notsvg/>", {4, 4}), std::runtime_error);
}

TEST(ReadPixelMap, DrawsBlackWhiteAndClear) {
    // The line starting with ';' is skipped, and both CR LF and LF end a row. '.' is clear, '#' is
    // black and 'o' is white, so ".#o" and "o#." give a 3×2 image.
    const QImage image = ReadPixelMap("; remark\n.#o\r\no#.\n");
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(2, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 255, 255));
}

TEST(ReadPixelMap, RejectsBadMaps) {
    // Throws for empty input, a map with only remarks, rows of unequal length (3 then 2), and an
    // unknown character 'x'.
    for (const char* bad : {"", "; only a remark\n", "..#\n.#\n", "..x\n"}) {
        EXPECT_THROW(ReadPixelMap(bad), std::runtime_error) << '"' << bad << '"';
    }
}

TEST(WithStickerEdge, RimsWhatIsDrawnAndLeavesTheRestClear) {
    // One opaque pixel at the centre of a clear 21×21 image, rimmed with radius 3.
    QImage dot(21, 21, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    dot.setPixel(10, 10, qRgb(200, 0, 0));
    const QImage out = WithStickerEdge(dot, 3, qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(10, 10), qRgb(200, 0, 0)) << "the picture stays on top";
    // Distances from the centre: (13,10) is 3 and (12,12) is about 2.83, so both are inside the
    // rim. (15,10) is 5 and (13,13) is about 4.24, so both are outside, though a square rim would
    // have covered (13,13).
    EXPECT_EQ(out.pixel(13, 10), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(12, 12), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(out.pixel(15, 10)), 0);
    EXPECT_EQ(qAlpha(out.pixel(13, 13)), 0) << "the rim is round, not square";
}

// Frames with a soft gradient (far more than 256 colours), a few flat colours and a clear hole.
std::vector<QImage> GradientFrames(int count) {
    std::vector<QImage> frames;
    for (int f = 0; f < count; ++f) {
        QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 48; ++y) {
            // Red steps by 4 across x (0 to 252), green by 5 down y (0 to 235), and blue shifts by
            // 20 per frame. Each frame therefore holds thousands of distinct colours that must
            // share one palette.
            for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, (x + y + f * 20) % 256));
        }
        for (int y = 0; y < 8; ++y) {
            // The pixel value 0 is fully transparent, which makes the top-left 8×8 block the clear
            // hole.
            for (int x = 0; x < 8; ++x) image.setPixel(x, y, 0);
        }
        // A pure red run on row 40, read back at (25,40) as the flat colour.
        for (int x = 20; x < 30; ++x) image.setPixel(x, 40, qRgb(255, 0, 0));
        frames.push_back(image);
    }
    return frames;
}

TEST(WriteAnimatedGif, ReadsBackCloseWithItsTimingAndHoles) {
    App();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.gif"));
    const std::vector<QImage> frames = GradientFrames(3);
    WriteAnimatedGif(path, frames, 12, qRgb(255, 255, 255));

    QImageReader reader(path);
    EXPECT_EQ(reader.imageCount(), 3);
    // In QImageReader, -1 means the animation loops forever.
    EXPECT_EQ(reader.loopCount(), -1);
    for (const QImage& original : frames) {
        QImage back;
        ASSERT_TRUE(reader.read(&back));
        // The delay of 12 passed to WriteAnimatedGif comes back as 120 ms, so the delay is given
        // in hundredths of a second.
        EXPECT_EQ(reader.nextImageDelay(), 120);
        back = back.convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(qAlpha(back.pixel(3, 3)), 0) << "the clear corner stays clear";
        EXPECT_EQ(back.pixel(25, 40), qRgb(255, 0, 0)) << "a flat colour comes back exactly";
        // worst is the largest sum of absolute channel differences over the gradient area. The
        // loops start at 8 so the clear hole is left out.
        double worst = 0;
        for (int y = 8; y < 48; ++y) {
            for (int x = 8; x < 64; ++x) {
                const QRgb a = original.pixel(x, y), b = back.pixel(x, y);
                worst = std::max(worst, double(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                               std::abs(qBlue(a) - qBlue(b))));
            }
        }
        // The bound is the summed error over all three channels, so 60 allows about 20 per
        // channel.
        EXPECT_LT(worst, 60) << "the shared palette lost too much colour";
    }
}

// Two writes from identical frames must match byte for byte, so the output may depend on nothing
// but its inputs.
TEST(WriteAnimatedGif, SameFramesGiveTheSameBytes) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.gif")), b = dir.filePath(QStringLiteral("b.gif"));
    WriteAnimatedGif(a, GradientFrames(2), 10, qRgb(255, 255, 255));
    WriteAnimatedGif(b, GradientFrames(2), 10, qRgb(255, 255, 255));
    QFile fa(a), fb(b);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    EXPECT_EQ(fa.readAll(), fb.readAll());
}

TEST(WriteAnimatedGif, RefusesWhatItCannotWrite) {
    QTemporaryDir dir;
    // Three cases must throw: an empty frame list, frames of different sizes (64×48 and 10×10),
    // and a path inside folders that don't exist.
    EXPECT_THROW(WriteAnimatedGif(dir.filePath(QStringLiteral("x.gif")), {}, 10, 0), std::runtime_error);
    std::vector<QImage> mixed = GradientFrames(1);
    mixed.push_back(QImage(10, 10, QImage::Format_ARGB32));
    EXPECT_THROW(WriteAnimatedGif(dir.filePath(QStringLiteral("y.gif")), mixed, 10, 0), std::runtime_error);
    EXPECT_THROW(WriteAnimatedGif(dir.filePath(QStringLiteral("no/such/folder/z.gif")), GradientFrames(1), 10, 0),
                 std::runtime_error);
}

}  // namespace
}  // namespace kiwaro::art
