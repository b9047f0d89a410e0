// Every picture the windows show is compiled in, at its size, with its frames and timing.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QRegularExpression>
#include <algorithm>
#include <set>

#include "art/qt_app.h"
#include "content/art/art.h"

namespace kiwaro::art {
namespace {

using kiwaro::testing::App;

// Fetches the compiled picture, flags a null result against its path, and converts it to ARGB32 so
// that every later pixel() read gives alpha and colour in one form, whatever format the picture is
// stored in.
QImage Load(const char* path) {
    const QImage image = Picture(path);
    EXPECT_FALSE(image.isNull()) << path;
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Opaque and green by a clear margin: green must beat red by more than 60 and blue by more than
// 30. So (40, 150, 90) counts, while a grey (150, 150, 150) or a yellow (220, 200, 60) does not.
bool Green(QRgb p) { return qAlpha(p) == 255 && qGreen(p) > qRed(p) + 60 && qGreen(p) > qBlue(p) + 30; }
// Only exact white counts: qRgb sets alpha to 255, so any off-white or half-transparent pixel
// fails.
bool White(QRgb p) { return p == qRgb(255, 255, 255); }

struct Still {
    const char* path;
    QSize size;
    bool opaque;  // a panel background or a picture box must cover its whole rectangle
};

// Lets gtest name each parameter by its path in test names and failure messages, instead of
// dumping the struct's bytes.
void PrintTo(const Still& s, std::ostream* os) { *os << s.path; }

class StillPicture : public ::testing::TestWithParam<Still> {};

// Counts the pixels whose alpha is below 255. Opaque pictures must have none; the others must have
// at least one.
TEST_P(StillPicture, HasItsSizeAndCover) {
    App();
    const Still& s = GetParam();
    const QImage image = Load(s.path);
    ASSERT_EQ(image.size(), s.size) << s.path;
    int transparent = 0;
    for (int y = 0; y < image.height(); ++y) {
        // The comparison adds 0 or 1, so the sum is the number of not fully opaque pixels.
        for (int x = 0; x < image.width(); ++x) transparent += qAlpha(image.pixel(x, y)) < 255;
    }
    if (s.opaque) {
        EXPECT_EQ(transparent, 0) << s.path;
    } else {
        EXPECT_GT(transparent, 0) << s.path << " should let what lies beneath show around it";
    }
}

// Twelve cases. Two program icon sizes come from kProgramIconSizes, and the hand cursor is checked
// here only for its size and for having transparent pixels.
INSTANTIATE_TEST_SUITE_P(
    Art, StillPicture,
    ::testing::Values(Still{kLessonBackground, {800, 600}, true}, Still{kMenuBackground, {800, 600}, true},
                      Still{kTitleBanner, {500, 75}, false}, Still{kMenuSidePicture, {200, 600}, true},
                      Still{kLessonSidePicture, {200, 400}, true}, Still{kWritingGrid, {200, 200}, true},
                      Still{kPlaceholderPhoto, {100, 80}, true}, Still{kMusicIcon, {32, 32}, false},
                      Still{kProgramIcon, {32, 32}, false}, Still{kProgramIconSizes[0], {48, 48}, false},
                      Still{kProgramIconSizes[1], {64, 64}, false}, Still{kHandCursor, {32, 32}, false}));

// The still pictures are shown from the program's own bytes: read in place (every call gives the
// same pixels, never a copy), opaque ones as RGB32 and the others premultiplied, and real art,
// not a flat fill.
TEST(StillPictures, AreArtReadInPlace) {
    App();
    for (const char* path : {kLessonBackground, kMenuBackground, kTitleBanner, kMenuSidePicture, kLessonSidePicture,
                             kWritingGrid, kPlaceholderPhoto, kMusicIcon, kProgramIcon, kProgramIconSizes[0],
                             kProgramIconSizes[1]}) {
        const QImage image = Picture(path);
        ASSERT_FALSE(image.isNull()) << path;
        // Two calls are compared by their data address: equal addresses mean both QImages read the
        // same bytes, while a fresh copy would have a buffer of its own.
        EXPECT_EQ(Picture(path).constBits(), image.constBits()) << path << ": copied, not read in place";
        // Pictures with alpha must come premultiplied and all others as RGB32, so a plain ARGB32
        // picture fails.
        EXPECT_EQ(image.format(), image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        std::set<QRgb> colours;
        // The sampling step is height/60 and width/80, but at least 1. An 800 × 600 picture is
        // sampled every 10 pixels both ways, and a 32 × 32 icon at every pixel. More than 10
        // distinct colours rules out a flat fill.
        for (int y = 0; y < image.height(); y += std::max(1, image.height() / 60)) {
            for (int x = 0; x < image.width(); x += std::max(1, image.width() / 80)) colours.insert(image.pixel(x, y));
        }
        EXPECT_GT(colours.size(), 10u) << path;
    }
    EXPECT_NE(Picture(kLessonBackground), Picture(kMenuBackground));
    // The pixmap and the image must show the same pixels. Both are converted to ARGB32 so that a
    // difference in format alone does not count.
    EXPECT_EQ(Pixmap(kTitleBanner).toImage().convertToFormat(QImage::Format_ARGB32),
              Picture(kTitleBanner).convertToFormat(QImage::Format_ARGB32));
    // The lesson's landscape: a blue sky over green hills.
    const QImage lesson = Picture(kLessonBackground);
    // The sky is sampled near the top centre, and the hill near the bottom right of the 800 × 600
    // landscape.
    const QRgb sky = lesson.pixel(400, 20), hill = lesson.pixel(600, 560);
    EXPECT_GT(qBlue(sky), qRed(sky) + 30) << std::hex << sky;
    EXPECT_TRUE(Green(hill)) << std::hex << hill;
}

TEST(WritingGrid, GreenFrameAndDashedCentreLinesOnWhite) {
    App();
    const QImage grid = Load(kWritingGrid);
    // Steps 0, 7, …, 196 along all four edges: 29 checks on each side of the frame.
    for (int i = 0; i < 200; i += 7) {
        EXPECT_TRUE(Green(grid.pixel(i, 0)) && Green(grid.pixel(0, i)) && Green(grid.pixel(i, 199)) &&
                    Green(grid.pixel(199, i)))
            << "frame at " << i;
    }
    // Each guide line is dashed: green along much of its length, with white gaps between dashes.
    struct Line {
        const char* name;
        QPoint from, step;
    };
    // Each line starts 4 pixels in from the frame and takes 192 steps. The vertical line runs from
    // (100, 4) to (100, 195), and the other diagonal from (195, 4) to (4, 195).
    for (const Line& line : {Line{"vertical", {100, 4}, {0, 1}}, Line{"horizontal", {4, 100}, {1, 0}},
                             Line{"diagonal", {4, 4}, {1, 1}}, Line{"other diagonal", {195, 4}, {-1, 1}}}) {
        int green = 0, white = 0;
        for (int i = 0; i < 192; ++i) {
            const QPoint p = line.from + line.step * i;
            green += Green(grid.pixel(p));
            white += White(grid.pixel(p));
        }
        // Green must exceed 76 of the 192 samples (192 * 4 / 10 in integers), and white must
        // exceed 19, so a solid line or a missing line both fail.
        EXPECT_GT(green, 192 * 4 / 10) << line.name;
        EXPECT_GT(white, 192 / 10) << line.name << " is not dashed";
    }
    // Points that lie off all four lines must be plain white.
    for (QPoint blank : {QPoint(50, 20), QPoint(150, 60), QPoint(30, 140), QPoint(170, 185)}) {
        EXPECT_TRUE(White(grid.pixel(blank))) << blank.x() << "," << blank.y();
    }
}

TEST(MusicIcon, CarriesAYellowClef) {
    App();
    const QImage icon = Load(kMusicIcon);
    int yellow = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb p = icon.pixel(x, y);
            // Yellow here means opaque with red above 200, green above 170 and blue below 90; more
            // than 20 such pixels must be found.
            yellow += qAlpha(p) == 255 && qRed(p) > 200 && qGreen(p) > 170 && qBlue(p) < 90;
        }
    }
    EXPECT_GT(yellow, 20);
}

TEST(HandCursor, IsMonochromeWithItsHotSpotOnTheFingertip) {
    App();
    const QImage image = Load(kHandCursor);
    ASSERT_EQ(image.size(), QSize(32, 32));
    int black = 0, white = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb p = image.pixel(x, y);
            // Fully transparent pixels lie outside the cursor and are skipped. Every other pixel
            // must be fully opaque and pure black or pure white.
            if (qAlpha(p) == 0) continue;
            ASSERT_EQ(qAlpha(p), 255) << x << "," << y << " is half transparent";
            ASSERT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255)) << x << "," << y << " is grey or coloured";
            (p == qRgb(0, 0, 0) ? black : white)++;
        }
    }
    EXPECT_GT(black, 50);
    EXPECT_GT(white, 100);
    // The hot spot is on the hand and nothing of the hand stands above it.
    EXPECT_EQ(qAlpha(image.pixel(kHandCursorHotX, kHandCursorHotY)), 255);
    // Rows 0 through kHandCursorHotY - 2 of the hot spot's column must be empty; the row just
    // above the hot spot is not checked.
    for (int y = 0; y + 1 < kHandCursorHotY; ++y) EXPECT_EQ(qAlpha(image.pixel(kHandCursorHotX, y)), 0);
    const QCursor cursor = HandCursor();
    EXPECT_EQ(cursor.hotSpot(), QPoint(6, 2));
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
}

struct AnimationCase {
    // The file name alone; the test joins it to KIWARO_ART_FOLDER to find the drawn GIF.
    const char* gif;  // the drawn animation, in the build's art folder
    Animation compiled;
    QSize size;
    int frames;
    int delayMs;
};

void PrintTo(const AnimationCase& a, std::ostream* os) { *os << a.gif; }

class AnimatedPicture : public ::testing::TestWithParam<AnimationCase> {};

// The GIF repeats its frames at its pace, and the strip compiled in holds exactly its frames.
TEST_P(AnimatedPicture, RepeatsItsFramesAtItsPace) {
    App();
    const AnimationCase& a = GetParam();
    // The GIF is read from the build's art folder, not from the compiled resources, so it serves
    // as the reference for the compiled strip.
    QImageReader reader{QStringLiteral(KIWARO_ART_FOLDER "/") + QString::fromLatin1(a.gif)};
    ASSERT_TRUE(reader.canRead()) << a.gif;
    EXPECT_EQ(reader.format(), "gif");
    EXPECT_EQ(reader.size(), a.size);
    EXPECT_EQ(reader.imageCount(), a.frames);
    // In Qt, a loop count of -1 means the animation loops for ever.
    EXPECT_EQ(reader.loopCount(), -1) << "the animation must repeat for ever";
    std::vector<QImage> frames;
    // Reads frames until read() fails. The delay reported after each read must equal the case's
    // delay for every frame.
    for (QImage frame; reader.read(&frame);) {
        EXPECT_EQ(frame.size(), a.size);
        EXPECT_EQ(reader.nextImageDelay(), a.delayMs) << "frame " << frames.size();
        frames.push_back(frame.convertToFormat(QImage::Format_ARGB32));
    }
    ASSERT_EQ(int(frames.size()), a.frames);
    for (size_t i = 0; i < frames.size(); ++i) {
        // The index wraps, so the last frame is compared with the first. A 2-frame animation
        // compares 0 with 1 and then 1 with 0.
        EXPECT_NE(frames[i], frames[(i + 1) % frames.size()]) << "frame " << i << " does not move";
        EXPECT_EQ(qAlpha(frames[i].pixel(0, 0)), 0) << "the corner should let the menu show through";
    }

    EXPECT_EQ(a.compiled.frames, a.frames);
    EXPECT_EQ(a.compiled.delayMs, a.delayMs);
    // AnimationFrames cuts the compiled strip into its frames, which must match the GIF frame for
    // frame.
    const std::vector<QImage> strip = AnimationFrames(a.compiled);
    ASSERT_EQ(strip.size(), frames.size()) << a.compiled.path;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Compared as shown: a transparent pixel's colour is nothing.
        EXPECT_EQ(strip[i].convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  frames[i].convertToFormat(QImage::Format_ARGB32_Premultiplied)) << "strip frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Art, AnimatedPicture,
                         ::testing::Values(AnimationCase{"grade_animation.gif", kGradeAnimation, {105, 80}, 5, 120},
                                           AnimationCase{"settings_animation.gif", kSettingsAnimation, {128, 128}, 6, 120},
                                           AnimationCase{"about_animation.gif", kAboutAnimation, {88, 114}, 2, 200},
                                           AnimationCase{"exit_animation.gif", kExitAnimation, {128, 128}, 4, 100}));

TEST(AnimationStrip, OneThatDoesNotDivideIntoItsFramesGivesNone) {
    App();
    // The grade strip is 5 × 80 = 400 rows, which 3 frames do not divide. With 1 frame, the whole
    // 105 × 400 strip comes back as that single frame.
    EXPECT_TRUE(AnimationFrames(Animation{kGradeAnimation.path, 3, 120}).empty()) << "80 × 5 rows are not 3 frames";
    EXPECT_TRUE(AnimationFrames(Animation{":/art/no_such_animation.raw", 1, 100}).empty());
    EXPECT_EQ(AnimationFrames(Animation{kGradeAnimation.path, 1, 120}).front().size(), QSize(105, 400));
}

TEST(DesktopIcons, FilesHoldTheSizesTheirNamesSay) {
    App();
    // KIWARO_ICON_FILES is a colon-separated list. Empty pieces are dropped, and exactly four
    // files must remain.
    const QStringList files = QStringLiteral(KIWARO_ICON_FILES).split(u':', Qt::SkipEmptyParts);
    ASSERT_EQ(files.size(), 4);
    for (const QString& file : files) {
        // The side length comes from the trailing _N.png, so "…_48.png" must hold a 48 × 48 image;
        // a name without that ending fails.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("_(\\d+)\\.png$")).match(file);
        ASSERT_TRUE(m.hasMatch()) << file.toStdString();
        const int side = m.captured(1).toInt();
        EXPECT_EQ(QImage(file).size(), QSize(side, side)) << file.toStdString();
    }
}

}  // namespace
}  // namespace kiwaro::art
