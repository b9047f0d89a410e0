#include <QProcess>
#include <sys/stat.h>

#include "platform/failure/failure.h"
#include "qt_app.h"
#include "shell/toolkit/picture_box.h"

namespace kiwaro::shell {
namespace {

using testing::ShellTest;
namespace fs = std::filesystem;

fs::path Fixture(const char* name) { return testing::SourceDir() / "tests" / "shell" / "fixtures" / name; }

// A 200 × 200 pad: white with a green frame, as the writing grid is.
QImage Grid() {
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
    pad.Line(20 * 15, 100 * 15, 180 * 15, 100 * 15, Qt::black);  // twips
    pad.SetDrawWidth(1);
    const QImage drawn = pad.Image();
    EXPECT_EQ(drawn.pixel(100, 100), qRgb(0, 0, 0));
    EXPECT_EQ(drawn.pixel(100, 98), qRgb(0, 0, 0)) << "five pixels wide";
    EXPECT_EQ(drawn.pixel(100, 101), qRgb(0, 0, 0));
    EXPECT_EQ(drawn.pixel(100, 105), qRgb(255, 255, 255));
    EXPECT_EQ(drawn.pixel(18, 100), qRgb(0, 0, 0)) << "a round end reaches past the end point";
    EXPECT_EQ(drawn.pixel(17, 97), qRgb(255, 255, 255)) << "but leaves the corner a square end would fill";
    EXPECT_EQ(drawn.pixel(0, 50), qRgb(0, 160, 0));
    pad.Cls();
    EXPECT_EQ(pad.Image(), Grid().convertToFormat(pad.Image().format())) << "the strokes go, the grid stays";
}

TEST_F(ShellTest, SavedPictureIsA200By200BitmapThatAnotherReaderOpens) {
    PictureBox pad;
    pad.SetPicture(Grid());
    pad.SetDrawWidth(5);
    pad.Line(0, 0, 3000, 3000, Qt::black);
    const fs::path file = app() / "pad";  // no extension: still a bitmap under exactly that name
    pad.SavePicture(file);
    const std::string bytes = testing::ReadBytes(file);
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    QProcess pil;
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
    EXPECT_THROW(pad.SavePicture(app() / "missing" / "pad.bmp"), Failure);
    EXPECT_FALSE(fs::exists(app() / "missing"));
}

// What stands at the chosen name when it is not an ordinary file.
enum class NotAFile { kFifo, kDevice, kFolder };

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
        const auto before = fs::symlink_status(file).type();
        try {
            pad.SavePicture(file);
            ADD_FAILURE() << "saved over a " << c.name;
        } catch (const Failure& f) {
            EXPECT_TRUE(f.description().contains(QStringLiteral("pad.bmp"))) << f.what();
            EXPECT_TRUE(f.description().contains(QStringLiteral("不是普通文件"))) << f.what();
        }
        EXPECT_EQ(fs::symlink_status(file).type(), before) << "replaced";
        fs::remove_all(file);
    }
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

}  // namespace
}  // namespace kiwaro::shell
