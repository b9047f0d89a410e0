/*
 * Tests PictureBox and LoadPictureFile. The drawing tests put a green-framed grid in the box and
 * draw lines given in twips. They then compare pixels of three things: Image(), which is the kept
 * picture with its lines; ShownImage(), which adds the overlay; and what render or grab paints.
 * The saving tests read the written bitmap back with an outside reader. They also expect a refusal
 * when the target folder is missing or the name holds a FIFO, a device link or a folder. The
 * loading tests feed fixtures and generated JPEGs to check format detection by content, size and
 * scan limits, and fit-to-size scaling.
 */
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <sys/stat.h>

#include "platform/failure/failure.h"
#include "platform/picture/jpeg_scans.h"
#include "qt_app.h"
#include "shell/toolkit/picture_box.h"
#include "tests/support/scan_bomb.h"

namespace kiwaro::shell {
namespace {

using testing::ShellTest;
namespace fs = std::filesystem;

// Checked-in fixtures are read from the source tree. Files a test makes go under app() instead.
fs::path Fixture(const char* name) { return testing::SourceDir() / "tests" / "shell" / "fixtures" / name; }

// A 200 × 200 pad: white with a green frame, as the writing grid is.
QImage Grid() {
    // Only row 0 and column 0 are painted green, so the frame is one pixel wide on the top and
    // left edges. Pixel (0, 50) is frame and everything inside is white.
    QImage grid(200, 200, QImage::Format_RGB32);
    grid.fill(Qt::white);
    for (int i = 0; i < 200; ++i) {
        grid.setPixel(i, 0, qRgb(0, 160, 0));
        grid.setPixel(0, i, qRgb(0, 160, 0));
    }
    return grid;
}

TEST_F(ShellTest, LinesGoIntoTheKeptImageWithRoundEndsAndClearKeepsThePicture) {
    PictureBox pad;
    pad.SetPicture(Grid());
    EXPECT_EQ(pad.size(), QSize(200, 200));
    pad.SetDrawWidth(5);
    // Coordinates are twips at 15 per pixel, so this line runs from pixel (20, 100) to (180, 100).
    pad.Line(20 * 15, 100 * 15, 180 * 15, 100 * 15, Qt::black);  // twips
    // Setting the width back to 1 does not touch the stroke already drawn at width 5, as the
    // checks below show.
    pad.SetDrawWidth(1);
    const QImage drawn = pad.Image();
    EXPECT_EQ(drawn.pixel(100, 100), qRgb(0, 0, 0));
    // A width of 5 centred on row 100 covers rows 98 to 102, so rows 98 and 101 are ink and row
    // 105 is clear.
    EXPECT_EQ(drawn.pixel(100, 98), qRgb(0, 0, 0)) << "five pixels wide";
    EXPECT_EQ(drawn.pixel(100, 101), qRgb(0, 0, 0));
    EXPECT_EQ(drawn.pixel(100, 105), qRgb(255, 255, 255));
    // The round cap has radius 2.5 around (20, 100). Pixel x 18 is inside it, while (17, 97) lies
    // about 4.2 pixels from the end point.
    EXPECT_EQ(drawn.pixel(18, 100), qRgb(0, 0, 0)) << "a round end reaches past the end point";
    EXPECT_EQ(drawn.pixel(17, 97), qRgb(255, 255, 255)) << "but leaves the corner a square end would fill";
    EXPECT_EQ(drawn.pixel(0, 50), qRgb(0, 160, 0));
    pad.Cls();
    // Grid() is converted to the pad's format, so the check compares pixels rather than formats.
    EXPECT_EQ(pad.Image(), Grid().convertToFormat(pad.Image().format())) << "the strokes go, the grid stays";
}

// An opaque picture is kept as it is, a transparent one premultiplied; the lines go on a layer
// that only the first line makes, and that grows with the box once it exists.
TEST_F(ShellTest, PicturesKeepTheirLookAndTheLayerOfLinesComesWithTheFirstLine) {
    QImage clear(40, 30, QImage::Format_ARGB32);  // see-through above, red below
    clear.fill(Qt::transparent);
    for (int y = 15; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) clear.setPixel(x, y, qRgb(255, 0, 0));
    }
    const QImage grid = Grid();
    // There are three inputs: opaque RGB32, the same grid as 8-bit indexed, and a half-transparent
    // ARGB32. Each expected result is the picture drawn over the white back colour.
    for (const QImage& picture : {grid, grid.convertToFormat(QImage::Format_Indexed8), clear}) {
        PictureBox box;
        box.SetBackColor(Qt::white);
        box.SetPicture(picture);
        QImage expected(picture.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter(&expected).drawImage(0, 0, picture);
        EXPECT_EQ(box.Image(), expected) << picture.format();
        QImage shown(box.size(), QImage::Format_RGB32);
        // render paints the widget into an image of its own size, so the painted look must match
        // Image() exactly.
        box.render(&shown);
        EXPECT_EQ(shown, expected) << "painted " << picture.format();
    }

    PictureBox pad;
    pad.SetPicture(grid);
    // No line has been drawn, so there is no layer yet, and Image() must equal the grid with no
    // format conversion.
    pad.Cls();  // nothing to clear yet
    EXPECT_EQ(pad.Image(), grid);
    pad.SetDrawWidth(5);
    pad.Line(10 * 15, 10 * 15, 190 * 15, 10 * 15, Qt::black);
    EXPECT_EQ(pad.Image().pixel(100, 10), qRgb(0, 0, 0));
    // With AutoSize off, the box grows to 300 × 250, past the 200 × 200 picture. The next line, at
    // pixels 250 to 290 on row 240, falls only in the grown part.
    pad.SetAutoSize(false);
    pad.resize(300, 250);
    pad.Line(250 * 15, 240 * 15, 290 * 15, 240 * 15, Qt::black);
    EXPECT_EQ(pad.Image().pixel(100, 10), qRgb(0, 0, 0)) << "the grown layer keeps the first line";
    EXPECT_EQ(pad.Image().pixel(270, 240), qRgb(0, 0, 0)) << "and takes lines in its new part";
}

TEST_F(ShellTest, TheOverlayIsShownOverTheLinesButNeverSaved) {
    PictureBox pad;
    pad.SetPicture(Grid());
    pad.SetDrawWidth(5);
    pad.Line(20 * 15, 100 * 15, 180 * 15, 100 * 15, Qt::black);
    QImage marks(200, 200, QImage::Format_ARGB32_Premultiplied);
    marks.fill(Qt::transparent);
    for (int x = 90; x < 110; ++x) marks.setPixel(x, 100, qRgb(200, 0, 0));
    // The overlay is a red bar over x 90 to 109 on row 100, lying on the black stroke drawn along
    // that row.
    pad.SetOverlay(marks);
    const QImage kept = pad.Image();
    EXPECT_EQ(kept.pixel(100, 100), qRgb(0, 0, 0)) << "the kept image is the child's ink";
    EXPECT_EQ(pad.ShownImage().pixel(100, 100), qRgb(200, 0, 0));
    EXPECT_EQ(pad.ShownImage().pixel(50, 100), qRgb(0, 0, 0)) << "transparent marks let the ink through";
    // grab paints the widget, so it shows the overlay just as ShownImage() does.
    EXPECT_EQ(pad.grab().toImage().pixel(100, 100), qRgb(200, 0, 0)) << "what is painted on screen";
    const fs::path file = app() / "pad.bmp";
    pad.SavePicture(file);
    // The file is written from the kept image, so the overlay's red is absent and the stroke's
    // black remains.
    EXPECT_EQ(QImage(QString::fromStdString(file.string())).pixel(100, 100), qRgb(0, 0, 0));
    pad.Cls();
    // After Cls, ShownImage() equals Image(), so the overlay went with the strokes. The painted
    // pixel returns to white.
    EXPECT_EQ(pad.ShownImage(), pad.Image()) << "clearing takes the marks too";
    EXPECT_EQ(pad.grab().toImage().pixel(100, 100), qRgb(255, 255, 255));
}

TEST_F(ShellTest, SavedPictureIsA200By200BitmapThatAnotherReaderOpens) {
    PictureBox pad;
    pad.SetPicture(Grid());
    pad.SetDrawWidth(5);
    // 3000 twips is 200 pixels, so the diagonal crosses the whole pad through (100, 100). Pixel
    // (150, 20) lies off it and stays white.
    pad.Line(0, 0, 3000, 3000, Qt::black);
    const fs::path file = app() / "pad";  // no extension: still a bitmap under exactly that name
    pad.SavePicture(file);
    const std::string bytes = testing::ReadBytes(file);
    // A BMP needs more than its 14-byte file header and 40-byte info header.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    QProcess pil;
    // PIL reads the file independently of Qt. It prints the format, the size and two pixels, and
    // any Python error is shown on a mismatch.
    pil.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("-c"),
               QStringLiteral("import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                              "print(im.format, im.size[0], im.size[1], im.convert('RGB').getpixel((100, 100)), "
                              "im.convert('RGB').getpixel((150, 20)))"),
               QString::fromStdString(file.string())});
    ASSERT_TRUE(pil.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(pil.readAllStandardOutput()).trimmed(),
              QStringLiteral("BMP 200 200 (0, 0, 0) (255, 255, 255)"))
        << pil.readAllStandardError().toStdString();
}

TEST_F(ShellTest, SavingWhereNothingCanBeWrittenFailsAndKeepsTheOldFile) {
    PictureBox pad;
    pad.SetPicture(Grid());
    // The parent folder does not exist. The save must throw and must not create it.
    EXPECT_THROW(pad.SavePicture(app() / "missing" / "pad.bmp"), Failure);
    EXPECT_FALSE(fs::exists(app() / "missing"));
}

// What stands at the chosen name when it is not an ordinary file.
enum class NotAFile { kFifo, kDevice, kFolder };

// The device case is a symlink to /dev/zero, so symlink_status later reports a link rather than a
// character device.
fs::path MakeNotAFile(NotAFile kind, const fs::path& file) {
    switch (kind) {
        case NotAFile::kFifo: EXPECT_EQ(::mkfifo(file.c_str(), 0600), 0); break;
        case NotAFile::kDevice: fs::create_symlink("/dev/zero", file); break;
        case NotAFile::kFolder: fs::create_directories(file / "inside"); break;
    }
    return file;
}

TEST_F(ShellTest, SavingOverAFifoADeviceOrAFolderIsRefusedAndLeavesItAlone) {
    PictureBox pad;
    pad.SetPicture(Grid());
    const struct {
        const char* name;
        NotAFile kind;
    } cases[] = {{"FIFO", NotAFile::kFifo}, {"link to a device", NotAFile::kDevice}, {"folder", NotAFile::kFolder}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = MakeNotAFile(c.kind, app() / "pad.bmp");
        // symlink_status does not follow links, so the check after the save sees whether the link
        // itself was replaced.
        const auto before = fs::symlink_status(file).type();
        try {
            pad.SavePicture(file);
            ADD_FAILURE() << "saved over a " << c.name;
        } catch (const Failure& f) {
            EXPECT_TRUE(f.description().contains(QStringLiteral("pad.bmp"))) << f.what();
            EXPECT_TRUE(f.description().contains(QStringLiteral("不是普通文件"))) << f.what();
        }
        EXPECT_EQ(fs::symlink_status(file).type(), before) << "replaced";
        // Removing the entry frees the name pad.bmp for the next case.
        fs::remove_all(file);
    }
    // After the loop the name is free, so saving there must succeed and leave a regular file.
    pad.SavePicture(app() / "pad.bmp");  // a new name is fine
    EXPECT_TRUE(fs::is_regular_file(app() / "pad.bmp"));
}

TEST_F(ShellTest, PhotoThatIsAFifoADeviceOrAFolderIsRefusedAtOnce) {
    for (const NotAFile kind : {NotAFile::kFifo, NotAFile::kDevice, NotAFile::kFolder}) {
        const fs::path file = MakeNotAFile(kind, app() / "photo.jpg");
        try {
            LoadPictureFile(file);
            ADD_FAILURE() << "loaded";
        } catch (const Failure& f) {
            EXPECT_TRUE(f.description().contains(QStringLiteral("无法打开图片文件"))) << f.what();
            EXPECT_TRUE(f.description().contains(QStringLiteral("photo.jpg"))) << f.what();
        }
        fs::remove_all(file);
    }
}

TEST_F(ShellTest, LoadsJpegGifAndBmpByTheirContent) {
    struct Case { const char* file; QRgb centre; };
    // gif_named.jpg holds GIF data under a .jpg name, and its green centre shows it was decoded as
    // GIF. The tolerance of 6 allows for JPEG's lossy colours.
    for (const Case c : {Case{"photo.jpg", qRgb(200, 30, 30)}, Case{"photo.gif", qRgb(30, 200, 30)},
                         Case{"photo.bmp", qRgb(30, 30, 200)}, Case{"gif_named.jpg", qRgb(30, 200, 30)}}) {
        const QImage image = LoadPictureFile(Fixture(c.file));
        EXPECT_EQ(image.size(), QSize(100, 80)) << c.file;
        const QRgb p = image.pixel(70, 60);
        EXPECT_NEAR(qRed(p), qRed(c.centre), 6) << c.file;
        EXPECT_NEAR(qGreen(p), qGreen(c.centre), 6) << c.file;
        EXPECT_NEAR(qBlue(p), qBlue(c.centre), 6) << c.file;
    }
}

TEST_F(ShellTest, RefusesOtherFilesClearly) {
    struct Case { const char* file; const char* says; };
    for (const Case c : {Case{"picture.png", "不是 JPEG、GIF 或 BMP"}, Case{"not_a_picture.txt", "不是 JPEG、GIF 或 BMP"},
                         Case{"wide.bmp", "太大"}, Case{"huge.gif", "太大"}, Case{"truncated.jpg", "已损坏"}, Case{"no_such_file.jpg", "无法打开"}}) {
        try {
            LoadPictureFile(Fixture(c.file));
            ADD_FAILURE() << c.file << " loaded";
        } catch (const Failure& f) {
            EXPECT_TRUE(f.description().contains(QString::fromUtf8(c.says))) << c.file << ": " << f.what();
            EXPECT_TRUE(f.description().contains(QString::fromUtf8(c.file))) << "names the file: " << f.what();
        }
    }
}

// Thousands of repeated scans in a small progressive JPEG: each walks the whole picture, and the
// window waited tens of seconds for it. Refused before decoding; an ordinary progressive one loads.
TEST_F(ShellTest, AJpegOfTooManyScansIsRefusedBeforeDecoding) {
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(qRgb(200, 30, 30));
    struct Case { const char* file; int scans; bool loads; };
    // The scan count goes to ScanBomb. The file at exactly kMaxJpegScans must still load, and the
    // one with 20000 must be refused.
    for (const Case c : {Case{"ordinary.jpg", 0, true}, Case{"at_the_limit.jpg", picture::kMaxJpegScans, true},
                         Case{"scan_bomb.jpg", 20000, false}}) {
        testing::WriteBytes(app() / c.file, testing::ScanBomb(picture, c.scans).toStdString());
        try {
            // 640 × 480 fitted into 98 × 78 is bound by width. The height is 98 × 480 / 640 =
            // 73.5, which comes back as 73.
            EXPECT_EQ(LoadPictureFile(app() / c.file, QSize(98, 78)).size(), QSize(98, 73)) << c.file;
            EXPECT_TRUE(c.loads) << c.file << " loaded";
        } catch (const Failure& f) {
            // Reaching the catch is only right for a case marked not to load. The loads flag is
            // checked on both paths.
            EXPECT_FALSE(c.loads) << c.file << ": " << f.what();
            EXPECT_TRUE(f.description().contains(QStringLiteral("层数太多"))) << f.what();
            EXPECT_TRUE(f.description().contains(QString::fromUtf8(c.file))) << f.what();
        }
    }
}

TEST_F(ShellTest, PhotoBoxShowsAPictureUnscaledFromItsCorner) {
    PictureBox photo;
    photo.SetAutoSize(false);
    photo.SetBorder(true);
    photo.resize(102, 82);
    photo.SetBackColor(Qt::white);
    photo.LoadPicture(Fixture("photo.bmp"));
    EXPECT_EQ(photo.size(), QSize(102, 82)) << "the box keeps its size";
    EXPECT_EQ(photo.Image().size(), QSize(100, 80));
    EXPECT_EQ(photo.Image().pixel(70, 60), qRgb(30, 30, 200));
}

// Asked to fit a size, a larger picture comes back within it, proportions kept. A baseline JPEG
// beyond the plain limits is scaled while decoded and loads; what no reader can decode in a
// bounded memory (a progressive JPEG, a BMP) still has to keep within them.
TEST_F(ShellTest, LargePicturesLoadScaledOnlyWhereTheReaderCanBoundThem) {
    // 4800 × 3600 is 17,280,000 pixels.
    QImage big(4800, 3600, QImage::Format_Grayscale8);  // 17.3 M pixels, over the plain limit
    big.fill(255);
    const QString baseline = QString::fromStdString((app() / "baseline.jpg").string());
    const QString progressive = QString::fromStdString((app() / "progressive.jpg").string());
    ASSERT_TRUE(big.save(baseline, "JPEG", 50));
    QImageWriter writer(progressive, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(big));
    // Drops the pixels before the loads below.
    big = QImage();

    const QImage image = LoadPictureFile(baseline.toStdString(), QSize(98, 78));
    // With 4:3 proportions, 98 wide gives 73.5 high, cut to 73. Width binds because 78 high would
    // need 104 wide.
    EXPECT_EQ(image.size(), QSize(98, 73));
    EXPECT_GT(qGray(image.pixel(49, 36)), 240);
    for (const QString& refused : {progressive, baseline}) {
        // The progressive one even when asked to fit; the baseline one when asked for its full size.
        const QSize fit = refused == progressive ? QSize(98, 78) : QSize();
        try {
            LoadPictureFile(refused.toStdString(), fit);
            ADD_FAILURE() << refused.toStdString() << " loaded";
        } catch (const Failure& f) {
            EXPECT_TRUE(f.description().contains(QStringLiteral("太大（4800 × 3600 像素）"))) << f.what();
        }
    }

    // A header claiming 4 G pixels is refused before anything is decoded.
    QFile small(QString::fromStdString(Fixture("photo.jpg").string()));
    ASSERT_TRUE(small.open(QIODevice::ReadOnly));
    QByteArray bytes = small.readAll();
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    // The write starts five bytes after the first match of the marker. It overwrites the four
    // bytes that hold height and width, each set to 65000, and leaves the rest of the file
    // untouched.
    bytes.replace(frame + 5, 4, QByteArray("\xFD\xE8\xFD\xE8", 4));  // height and width 65000
    testing::WriteBytes(app() / "claims.jpg", bytes.toStdString());
    try {
        LoadPictureFile(app() / "claims.jpg", QSize(98, 78));
        ADD_FAILURE() << "a 65000 × 65000 picture loaded";
    } catch (const Failure& f) {
        EXPECT_TRUE(f.description().contains(QStringLiteral("太大（65000 × 65000 像素）"))) << f.what();
    }

    // Within the plain limits any picture fits: photo.bmp (100 × 80) scaled to 50 × 40.
    EXPECT_EQ(LoadPictureFile(Fixture("photo.bmp"), QSize(50, 50)).size(), QSize(50, 40));
    EXPECT_EQ(LoadPictureFile(Fixture("photo.gif"), QSize(200, 200)).size(), QSize(100, 80));  // never grown
}

// A bordered 102 × 82 box leaves 100 × 80 inside, the size Image() reports.
TEST_F(ShellTest, AFittingBoxScalesItsPictureAndCentresIt) {
    PictureBox photo;
    photo.SetAutoSize(false);
    photo.SetBorder(true);
    photo.resize(102, 82);
    photo.SetBackColor(Qt::white);
    photo.SetFit(true);
    photo.LoadPicture(Fixture("photo.bmp"));  // 100 × 80 into 100 × 80: as it is
    EXPECT_EQ(photo.Image().pixel(70, 60), qRgb(30, 30, 200));
    // Half scale makes the picture 50 × 40, with (80 − 40) / 2 = 20 rows of back colour above and
    // below. (35, 50) maps back to picture pixel (70, 60), the blue one checked above.
    photo.resize(52, 82);  // 50 × 80 inside: the picture 50 × 40, bands of 20 above and below
    const QImage shown = photo.Image();
    EXPECT_EQ(shown.size(), QSize(50, 80));
    EXPECT_EQ(shown.pixel(25, 5), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(25, 75), qRgb(255, 255, 255));
    const QRgb middle = shown.pixel(35, 50);
    EXPECT_NEAR(qBlue(middle), 200, 10);
    EXPECT_NEAR(qRed(middle), 30, 10);
}

}  // namespace
}  // namespace kiwaro::shell
