/*
 * Tests skins: resource bundles that register images and a style sheet under :/skin/. The window
 * tests copy a bundle into the app folder, then check that ApplySkin styles only the panel and
 * that its pictures reach a painted button. Further tests cover compressed and older bundles, and
 * damaged or crafted bundles that must fail with a message while an earlier skin stays registered.
 * They also exercise the underlying checks: CheckSkinStyleSheet on url targets, CheckSkinPicture
 * on declared size, scans and format, and CheckResourceBundle on zstd content sizes.
 */
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include "platform/failure/failure.h"
#include "qt_app.h"
#include "shell/frame.h"
#include "shell/skin.h"
#include "shell/skin_bundle.h"
#include "shell/toolkit/controls.h"
#include "shell/window.h"

namespace kiwaro::shell {
namespace {

using testing::ShellTest;
namespace fs = std::filesystem;

// Bundles are read from the build tree, unlike the fuzz corpus used below.
fs::path Bundle(const char* name) { return testing::BuildDir() / "tests" / "shell" / "skin" / name; }

TEST_F(ShellTest, SkinRegistersItsImagesAndStylesThePanelOnly) {
    // ApplySkin reads skin.skn from the app folder. The trap test below shows the failure naming
    // that file when it is absent.
    fs::copy_file(Bundle("good.skn"), app() / "skin.skn");
    Window window(QStringLiteral("Kiwaro"), QImage());
    Button button(&window.Pic(), QStringLiteral("返 回"));
    ApplySkin(window);
    EXPECT_TRUE(window.Pic().styleSheet().contains(QStringLiteral("url(:/skin/images/button.png)")));
    EXPECT_TRUE(window.styleSheet().isEmpty()) << "the window itself is not skinned";
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/skin/images/button.png")));
    EXPECT_FALSE(QImage(QStringLiteral(":/skin/images/button.png")).isNull());
    // The picture reaches the button through the panel's sheet.
    window.resize(800, 600);
    button.setGeometry(0, 0, 40, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The grab happens after the window is exposed. (20, 10) is the centre of the 40 × 20 button,
    // where the skin's picture must show.
    const QImage shot = button.grab().toImage();
    EXPECT_EQ(shot.pixel(20, 10), qRgb(200, 40, 40));
}

TEST_F(ShellTest, TheArtsSkinLoadsAndEveryPictureItNamesIsThere) {
    Skin skin;
    skin.Load(KIWARO_ART_SKIN);
    QWidget panel;
    skin.Apply(panel);
    EXPECT_FALSE(panel.styleSheet().isEmpty());
    // Captures every url(...) target beginning with ":/". Each captured target must decode as an
    // image, and at least one must exist.
    static const QRegularExpression url(QStringLiteral(R"(url\((:/[^)]+)\))"));
    int named = 0;
    for (const auto& m : url.globalMatch(skin.StyleSheet())) {
        ++named;
        EXPECT_FALSE(QImage(m.captured(1)).isNull()) << m.captured(1).toStdString();
    }
    EXPECT_GT(named, 0);
}

TEST_F(ShellTest, CompressedAndOlderBundlesLoad) {
    for (const char* name : {"plain.skn", "zlib.skn", "zstd.skn", "version1.skn"}) {
        Skin skin;
        // The same content in four encodings must each give the same rule and register button.png.
        skin.Load(testing::SourceDir() / "fuzz" / "corpus" / "skin" / name);
        EXPECT_TRUE(skin.StyleSheet().contains(QStringLiteral("QPushButton#b60"))) << name;
        EXPECT_FALSE(QImage(QStringLiteral(":/skin/images/button.png")).isNull()) << name;
    }
}

TEST_F(ShellTest, DamagedOrMissingSkinFailsClearlyAndKeepsTheSkinBefore) {
    Skin good;
    good.Load(Bundle("good.skn"));
    const std::string bytes = testing::ReadBytes(Bundle("good.skn"));
    auto corrupt = [&](std::size_t at, char value) {
        std::string b = bytes;
        b[at] = value;
        return b;
    };
    // As in the hand-made bundle below, the tree offset is the big-endian 32-bit field at bytes 8
    // to 11 and the names offset is at 16 to 19. Reading only the low two bytes assumes both stay
    // below 65536.
    const std::size_t tree = (std::size_t(quint8(bytes[10])) << 8) | quint8(bytes[11]);
    const std::size_t names = (std::size_t(quint8(bytes[18])) << 8) | quint8(bytes[19]);
    struct Case { std::string name, bytes; const char* says; };
    const std::vector<Case> cases = {
        {"empty", "", "不是资源包"},
        {"text", "这不是皮肤文件\r\n", "不是资源包"},
        {"header only", bytes.substr(0, 24), "超出文件"},
        {"cut short", bytes.substr(0, bytes.size() - 30), "已损坏"},
        {"bad version", corrupt(7, 9), "版本"},
        {"tree past the end", corrupt(8, 0x7f), "超出文件"},
        {"child loop", corrupt(tree + 13, 0), "已损坏"},  // the root's first child made the root
        {"name with a slash", corrupt(names + 7, '/'), "无效的名字"},
        {"name of dots", corrupt(names + 7, '.').replace(names, 2, std::string("\0\1", 2)), "无效的名字"},
    };
    for (const Case& c : cases) {
        // Each case writes its own file, named by its index in the vector.
        const fs::path file = app() / ("bad-" + std::to_string(&c - cases.data()) + ".skn");
        testing::WriteBytes(file, c.bytes);
        Skin skin;
        try {
            skin.Load(file);
            ADD_FAILURE() << c.name << " loaded";
        } catch (const Failure& f) {
            EXPECT_TRUE(f.description().contains(QStringLiteral("皮肤文件"))) << c.name << ": " << f.what();
            EXPECT_TRUE(f.description().contains(QString::fromUtf8(c.says))) << c.name << ": " << f.what();
        }
        // A failed Load leaves the Skin with nothing to apply.
        EXPECT_THROW(skin.Apply(*std::make_unique<QWidget>()), Failure) << "nothing loaded to apply";
    }
    EXPECT_THROW(Skin().Load(app() / "missing.skn"), Failure);
    EXPECT_THROW(Skin().Load(Bundle("no_style.skn")), Failure);
    // `good` is still alive here, and its registration must survive every failed load.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/skin/style.qss"))) << "the skin loaded before stays registered";
}

// Bundles of crafted_skins.py: each would hang the start or make the program read outside the
// bundle; each is refused as damaged before a picture is decoded or the style sheet is applied.
TEST_F(ShellTest, CraftedSkinsAreRefusedAsDamaged) {
    struct Case { const char* bundle; const char* says; };
    for (const Case& c : {Case{"png_bomb", "8192 × 8192"}, Case{"png_large", "5792 × 5792"},
                          Case{"jpeg_huge", "10000 × 8000"}, Case{"jpeg_large", "5792 × 5792"},
                          Case{"fifo", "/tmp/kiwaro-skin.fifo"},
                          Case{"dev_zero", "/dev/zero"}, Case{"elsewhere", "/tmp/kiwaro-skin-elsewhere.png"},
                          Case{"long_name", "名字太长"}, Case{"many_entries", "条目太多"},
                          Case{"rules_1mb", "样式表太大"}, Case{"rules_many", "规则太多"}}) {
        Skin skin;
        try {
            skin.Load(Bundle("crafted") / (std::string(c.bundle) + ".skn"));
            ADD_FAILURE() << c.bundle << " loaded";
        } catch (const Failure& f) {
            EXPECT_TRUE(f.description().contains(QStringLiteral("已损坏"))) << c.bundle << ": " << f.what();
            EXPECT_TRUE(f.description().contains(QString::fromUtf8(c.says))) << c.bundle << ": " << f.what();
        }
    }
    Skin atTheBounds;
    atTheBounds.Load(Bundle("crafted") / "rules_bound.skn");
    // The bound bundle sits exactly at kMaxSkinStyleSheetParts, counting one part per brace and
    // per comma in the sheet.
    EXPECT_EQ(atTheBounds.StyleSheet().count(u'{') + atTheBounds.StyleSheet().count(u','), kMaxSkinStyleSheetParts);
}

TEST_F(ShellTest, ApplySkinWithoutTheFileFailsInsideTheTrap) {
    Window window(QStringLiteral("Kiwaro"), QImage());
    bool ownStepsRan = false;
    // Trap returns false when its steps fail. The failure stops the lambda before ownStepsRan is
    // set and shows exactly one dialog, which names skin.skn.
    EXPECT_FALSE(Trap([&] {
        CentrePanel(window);
        ApplySkin(window);
        ownStepsRan = true;
    }));
    EXPECT_FALSE(ownStepsRan);
    ASSERT_EQ(dialogs().shown().size(), 1u);
    EXPECT_TRUE(dialogs().shown()[0].text.contains(QStringLiteral("skin.skn")));
}

TEST(SkinStyleSheet, NamesOnlyPicturesInsideTheBundle) {
    const QStringList pictures{QStringLiteral(":/skin/images/a.png")};
    struct Case { const char* sheet; const char* says; };  // says nullptr: accepted
    // The first four sheets are accepted, including quoted and upper-case url forms. The rest are
    // refused for paths outside the bundle, malformed urls, escapes, qproperty values or @import.
    const Case cases[] = {
        {"", nullptr},
        {"QPushButton { color: red; }", nullptr},
        {"QPushButton { border-image: url(:/skin/images/a.png); }", nullptr},
        {"QComboBox::down-arrow { image: url( \":/skin/images/a.png\" ); } QLabel { background: URL(':/skin/images/a.png') }", nullptr},
        {"QPushButton { border-image: url(/dev/zero); }", "包外的文件：/dev/zero"},
        {"QPushButton { image: Url (/tmp/a.fifo); }", "/tmp/a.fifo"},
        {"QPushButton { background: url(\"file:///dev/zero\"); }", "file:///dev/zero"},
        {"QPushButton { border-image: url(images/a.png); }", "包外"},  // read from the working folder
        {"QPushButton { border-image: url(../images/a.png); }", "包外"},
        {"QPushButton { border-image: url(qrc:/skin/images/a.png); }", "包外"},
        {"QPushButton { border-image: url(:/skin/images/../images/a.png); }", "包外"},
        {"QPushButton { border-image: url(:/skin/images/b.png); }", "包外"},  // not in the bundle
        {"QPushButton { border-image: url(:/skin/style.qss); }", "包外"},   // the sheet is no picture
        {"/* url(/dev/zero) */ QPushButton { color: red; }", "包外"},      // comments are not spared
        {"QPushButton { border-image: url(/dev/zero }", "无法识别"},
        {"QPushButton { border-image: url(\":/skin/images/a.png'); }", "无法识别"},
        {"QPushButton { border-image: u\\72l(/dev/zero); }", "转义"},
        {"QLabel { qproperty-text: \"<img src='/dev/zero'>\"; }", "qproperty"},
        {"@import \"other.qss\"; QPushButton { color: red; }", "@import"},
    };
    for (const Case& c : cases) {
        QString why;
        // why is only read when the check refuses.
        const bool ok = CheckSkinStyleSheet(QString::fromUtf8(c.sheet), pictures, &why);
        EXPECT_EQ(ok, c.says == nullptr) << c.sheet;
        if (c.says) {
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.says))) << c.sheet << ": " << why.toStdString();
        }
    }
}

TEST(SkinPicture, DeclaredSizeIsCheckedAndTheNameMustSayWhatItIs) {
    auto encoded = [](QSize size, const char* format) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    // Qt's one-scan JPEG with more scans before its end: each is another pass over the picture.
    auto scans = [&](int total) {
        QByteArray bytes = encoded({16, 16}, "jpeg");
        bytes.chop(2);
        for (int i = 1; i < total; ++i) bytes += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x00", 11);
        return bytes + "\xFF\xD9";
    };
    struct Case { const char* name; QByteArray bytes; const char* says; };
    const Case cases[] = {
        {"scans.jpg", scans(kMaxSkinJpegScans), nullptr},
        {"scans.jpeg", scans(kMaxSkinJpegScans + 1), "扫描太多（101 遍）"},
        {"a.png", encoded({12, 12}, "png"), nullptr},
        {"a.JPG", encoded({12, 12}, "jpeg"), nullptr},
        {"a.bmp", encoded({12, 12}, "bmp"), nullptr},
        {"wide.png", encoded({kMaxSkinPictureSide, 1}, "png"), nullptr},
        {"wider.png", encoded({kMaxSkinPictureSide + 1, 1}, "png"), "太大：2049 × 1"},
        {"tall.bmp", encoded({1, kMaxSkinPictureSide + 1}, "bmp"), "太大：1 × 2049"},
        {"a.jpg", encoded({12, 12}, "png"), "与名字不符"},
        {"a.png", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), "与名字不符"},
        {"a.svg", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), "不是 PNG"},
        {"a.png", encoded({12, 12}, "png").left(20), "无法读取"},
        {"README", QByteArray("skin"), "不是 PNG"},
    };
    for (const Case& c : cases) {
        // QBuffer takes a non-const array. It is only opened for reading.
        QBuffer device(const_cast<QByteArray*>(&c.bytes));
        device.open(QIODevice::ReadOnly);
        qint64 pixels = 0;
        QString why;
        EXPECT_EQ(CheckSkinPicture(device, QString::fromUtf8(c.name), &pixels, &why), c.says == nullptr) << c.name;
        if (c.says) {
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.says))) << c.name << ": " << why.toStdString();
        }
    }
}

TEST(SkinBundle, ZstdFrameMustDeclareABoundedSize) {
    // A hand-made bundle: root folder with one compressed file whose frame claims 1 TiB.
    QByteArray b("qres", 4);
    // Big-endian writers for the header, tree and names fields.
    auto u32 = [&](quint32 v) { for (int s = 24; s >= 0; s -= 8) b.append(char((v >> s) & 0xff)); };
    auto u16 = [&](quint16 v) { b.append(char(v >> 8)); b.append(char(v & 0xff)); };
    // The header holds the magic, version 2, a tree offset, the data offset 20 and a names offset.
    // The tree and names offsets are patched once their positions are known.
    u32(2); u32(0); u32(20); u32(0);  // version 2; tree and names offsets patched below
    // data at 20: size, then a zstd frame header with an 8-byte content size
    u32(14);
    b.append("\x28\xB5\x2F\xFD", 4);
    b.append(char(0xC0 | 0x20));  // FCS 8 bytes, single segment
    for (int i = 0; i < 8; ++i) b.append(i == 5 ? char(1) : char(0));
    b.append(char(0));
    const int namesAt = b.size();
    u16(1); u32(0); u16('a');
    const int treeAt = b.size();
    for (int i = 0; i < 4; ++i) b[8 + i] = char((treeAt >> (24 - 8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i) b[16 + i] = char((namesAt >> (24 - 8 * i)) & 0xff);
    u32(0); u16(2); u32(1); u32(1); u32(0); u32(0);   // root: a folder with child 1
    u32(0); u16(4); u16(0); u16(0); u32(0); u32(0); u32(0);  // the file, zstd
    QString why;
    EXPECT_FALSE(CheckResourceBundle(b, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("压缩"))) << why.toStdString();
    // Index 34 is the data start 20, plus the 4-byte size, the 4-byte magic and the descriptor
    // byte, plus 5 bytes into the content size. zstd stores that size little-endian, so the 1
    // placed there meant 2^40 bytes.
    b[20 + 4 + 4 + 1 + 5] = 0;  // now it claims 0 bytes
    EXPECT_TRUE(CheckResourceBundle(b, &why)) << why.toStdString();
}

}  // namespace
}  // namespace kiwaro::shell
