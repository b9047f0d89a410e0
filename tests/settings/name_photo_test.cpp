// The child's name and photo: reading both files at opening, saving each, the photo dialog.
#include "platform/fileattr/fileattr.h"
#include "platform/text/textfile.h"
#include "shell/windows.h"
#include "tests/settings/settings_fixture.h"

namespace fs = std::filesystem;

namespace kiwaro::testing {
namespace {

// Box 1 is the name, box 2 the photo; each has its own save button.
class NamePhotoTest : public SettingsTest {
protected:
    // Any number other than 1 selects the photo box, so the cases below use only 1 and 2.
    shell::TextBox& Box(int box) { return box == 1 ? NameBox() : PhotoBox(); }
    // Like Box, any number other than 1 names the photo box's save button.
    static const char* SaveButton(int box) { return box == 1 ? "saveNameButton" : "savePhotoButton"; }
};

// Unloads the settings window and handles pending events so that the unload takes effect before
// the next Open(), which then reads both files again.
void Reopen() {
    shell::UnloadWindow(QStringLiteral("Setting"));
    QCoreApplication::processEvents();
}

// With neither file present, opening must show no dialog and must not create either file.
TEST_F(NamePhotoTest, NeitherFilePresentLeavesBothBoxesEmptySilently) {
    Open();
    EXPECT_EQ(NameBox().Text(), QString());
    EXPECT_EQ(PhotoBox().Text(), QString());
    EXPECT_TRUE(dialogs().shown().empty());
    EXPECT_FALSE(fs::exists(Config("name.ini")));
    EXPECT_FALSE(fs::exists(Config("photo.ini")));
}

// Each case writes the same GBK bytes to both files, so one table checks both readers: surrounding
// spaces are trimmed, a quoted field keeps its comma, and an unquoted field ends at the first
// comma.
TEST_F(NamePhotoTest, OpeningReadsTheFirstFieldOfEachFile) {
    struct Case {
        const char* bytes;
        const char* name;
        const char* photo;  // nullptr: as the name
    };
    const Case cases[] = {
        {"小明\r\n", "小明", nullptr},
        {"小明", "小明", nullptr},                      // written by hand, no line break
        {"  小明  \r\n", "小明", nullptr},
        {"\"小,明\"\r\n", "小,明", nullptr},            // quoted as this window writes it
        {"小,明\r\n", "小", nullptr},                   // an older file: bare text stops at the comma
        {"一二三四五六七八九十百千\r\n", "一二三四五六七八九十", "一二三四五六七八九十百千"},  // the name box holds ten
    };
    // Each pass ends with Reopen so that the next Open() reads the new bytes rather than keeping
    // the last boxes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        WriteGbk(Config("name.ini"), QString::fromUtf8(c.bytes));
        WriteGbk(Config("photo.ini"), QString::fromUtf8(c.bytes));
        Open();
        EXPECT_EQ(NameBox().Text(), QString::fromUtf8(c.name));
        // In the last case the name box cuts twelve characters to its first ten, while the photo
        // box keeps all twelve; that is why photo has its own expected value there.
        EXPECT_EQ(PhotoBox().Text(), QString::fromUtf8(c.photo ? c.photo : c.name));
        Reopen();
    }
    // None of the cases, including the older unquoted file, may raise a dialog.
    EXPECT_TRUE(dialogs().shown().empty());
}

// An empty name file raises one system warning naming name.ini, and the photo box then stays empty
// even though photo.ini is valid.
TEST_F(NamePhotoTest, EmptyNameFileIsReportedAndThePhotoStaysUnread) {
    WriteBytes(Config("name.ini"), "");
    WriteGbk(Config("photo.ini"), QStringLiteral("/tmp/baby.jpg\r\n"));
    Open();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("系统警告|16")});
    EXPECT_TRUE(dialogs().shown()[0].text.contains(QStringLiteral("name.ini")));
    EXPECT_EQ(PhotoBox().Text(), QString());
}

// A hidden name file behaves like a missing one, not like the empty one above: no dialog, the name
// box is empty and photo.ini is still read.
TEST_F(NamePhotoTest, HiddenNameFileCountsAsMissing) {
    WriteGbk(Config("name.ini"), QStringLiteral("小明\r\n"));
    fileattr::SetHidden(Config("name.ini"));
    WriteGbk(Config("photo.ini"), QStringLiteral("/tmp/baby.jpg\r\n"));
    Open();
    EXPECT_EQ(NameBox().Text(), QString());
    EXPECT_EQ(PhotoBox().Text(), QStringLiteral("/tmp/baby.jpg"));
    EXPECT_TRUE(dialogs().shown().empty());
}

// Round trip for each box: the saved bytes are GBK with CRLF, values holding a comma or a leading
// or trailing space are quoted, and text::ReadFirstField and a fresh window both return the exact
// value typed.
TEST_F(NamePhotoTest, SavedValuesComeBackWholeHereAndToTheLessonReader) {
    struct Case {
        int box;
        const char* value;
        const char* file;  // as the file holds it, before the line break
    };
    const Case cases[] = {
        {1, "小明", "小明"},
        {1, "小,明", "\"小,明\""},
        {1, " 小明", "\" 小明\""},
        {1, "小明 ", "\"小明 \""},
        {1, "Tom,Li", "\"Tom,Li\""},
        {2, "/tmp/baby.jpg", "/tmp/baby.jpg"},
        {2, "/home/家/照片,1.jpg", "\"/home/家/照片,1.jpg\""},
        {2, " /tmp/a b.jpg", "\" /tmp/a b.jpg\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QString value = QString::fromUtf8(c.value);
        const fs::path file = Config(c.box == 1 ? "name.ini" : "photo.ini");
        Open();
        // Clears the log so that the save's own message is the only entry checked below.
        dialogs().ClearLog();
        Box(c.box).SetText(value);
        Click(SaveButton(c.box));
        // ASSERT rather than EXPECT, because the next line indexes the first shown dialog.
        ASSERT_EQ(Boxes(), QStringList{QStringLiteral("保存对话框|64")});
        EXPECT_EQ(dialogs().shown()[0].text, QStringLiteral("成功保存！"));
        EXPECT_EQ(ReadBytes(file), Gbk(QString::fromUtf8(c.file) + QStringLiteral("\r\n")));
        EXPECT_EQ(text::ReadFirstField(file), value);  // the lesson windows read it so
        Reopen();
        Open();
        EXPECT_EQ(Box(c.box).Text(), value);
        Reopen();
    }
}

// A double quote or a character that GBK cannot encode (emoji, Hangul) is refused with one
// warning. The warning begins with the box's label, names the quote or the character, leaves the
// typed text in the box and leaves both files unchanged.
TEST_F(NamePhotoTest, ValuesTheFileCannotHoldAreRefusedAndNothingIsWritten) {
    struct Case {
        int box;
        const char* value;
        const char* named;  // what the message names
    };
    const Case cases[] = {
        {1, "小\"明", "双引号"},
        {1, "\"小明", "双引号"},
        {1, "小😀", "“😀”"},
        {1, "아기", "“아”"},
        {2, "/tmp/a\"b.jpg", "双引号"},
        {2, "/tmp/照片😀.jpg", "“😀”"},
    };
    // Old contents are written first so that the final checks can prove that no refused save
    // touched either file.
    WriteGbk(Config("name.ini"), QStringLiteral("旧名字\r\n"));
    WriteGbk(Config("photo.ini"), QStringLiteral("/old.jpg\r\n"));
    // The window is opened once for every case, so each refused save must leave it ready for the
    // next one.
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        dialogs().ClearLog();
        Box(c.box).SetText(QString::fromUtf8(c.value));
        Click(SaveButton(c.box));
        ASSERT_EQ(Boxes(), QStringList{QStringLiteral("警告|48")});
        EXPECT_TRUE(dialogs().shown()[0].text.contains(QString::fromUtf8(c.named))) << dialogs().shown()[0].text.toStdString();
        EXPECT_TRUE(dialogs().shown()[0].text.startsWith(c.box == 1 ? QStringLiteral("宝贝名字") : QStringLiteral("大头贴")));
        EXPECT_EQ(Box(c.box).Text(), QString::fromUtf8(c.value)) << "the box keeps what the parent typed";
    }
    EXPECT_EQ(ReadBytes(Config("name.ini")), Gbk(QStringLiteral("旧名字\r\n")));
    EXPECT_EQ(ReadBytes(Config("photo.ini")), Gbk(QStringLiteral("/old.jpg\r\n")));
}

// Saving an empty box writes nothing: no file is created when none existed, and an existing file
// keeps its bytes with no dialog shown.
TEST_F(NamePhotoTest, EmptyBoxesSaveNothing) {
    Open();
    Click("saveNameButton");
    Click("savePhotoButton");
    EXPECT_FALSE(fs::exists(Config("name.ini")));
    EXPECT_FALSE(fs::exists(Config("photo.ini")));
    Reopen();

    WriteGbk(Config("name.ini"), QStringLiteral("小明\r\n"));
    Open();
    NameBox().clear();
    Click("saveNameButton");
    EXPECT_EQ(ReadBytes(Config("name.ini")), Gbk(QStringLiteral("小明\r\n")));
    EXPECT_TRUE(dialogs().shown().empty());
}

// Typed input is capped at ten characters in the name box only; the photo path of 47 characters is
// kept whole.
TEST_F(NamePhotoTest, NameBoxTakesTenCharacters) {
    Open();
    TypeText(&NameBox(), QStringLiteral("一二三四五六七八九十百千"));
    EXPECT_EQ(NameBox().Text(), QStringLiteral("一二三四五六七八九十"));
    TypeText(&PhotoBox(), QStringLiteral("/a/very/long/path/to/the/photo/of/the/child.jpg"));
    EXPECT_EQ(PhotoBox().Text().size(), 47);
}

// The photo dialog starts in the application's folder with an empty file name. A cancel before any
// choice empties the box. After a choice, a cancel restores that choice and passes it back as the
// dialog's file name. Choosing never writes photo.ini; only the save button does.
TEST_F(NamePhotoTest, PhotoDialogKeepsItsLastChoiceAndCancelHandsItBack) {
    WriteGbk(Config("photo.ini"), QStringLiteral("/old.jpg\r\n"));
    Open();
    ASSERT_EQ(PhotoBox().Text(), QStringLiteral("/old.jpg"));

    // Nothing is queued before this click, so the dialog returns no file, which is a cancel.
    Click("openPhotoButton");  // cancelled on its first use: the box empties
    ASSERT_EQ(dialogs().shown().size(), 1u);
    const ShownBox& first = dialogs().shown()[0];
    EXPECT_EQ(first.kind, ShownBox::Kind::File);
    EXPECT_EQ(first.request.mode, FileDialogRequest::Mode::Open);
    EXPECT_EQ(first.request.filter, QStringLiteral("图片文件(*.jpg)|*.jpg|"));
    EXPECT_EQ(first.request.initDir, QString::fromStdString(app().path().string()));
    EXPECT_EQ(first.request.flags, 4);
    EXPECT_EQ(first.request.fileName, QString());
    EXPECT_EQ(PhotoBox().Text(), QString());

    dialogs().QueueFile(QStringLiteral("/pictures/baby.jpg"));
    Click("openPhotoButton");
    EXPECT_EQ(PhotoBox().Text(), QStringLiteral("/pictures/baby.jpg"));
    // Text typed over the chosen path is dropped by the next cancelled dialog.
    PhotoBox().SetText(QStringLiteral("typed over"));
    Click("openPhotoButton");  // cancelled: the last choice comes back
    EXPECT_EQ(dialogs().shown().back().request.fileName, QStringLiteral("/pictures/baby.jpg"));
    EXPECT_EQ(PhotoBox().Text(), QStringLiteral("/pictures/baby.jpg"));
    EXPECT_EQ(ReadBytes(Config("photo.ini")), Gbk(QStringLiteral("/old.jpg\r\n"))) << "choosing wrote the file";

    Click("savePhotoButton");
    EXPECT_EQ(ReadBytes(Config("photo.ini")), Gbk(QStringLiteral("/pictures/baby.jpg\r\n")));
}

// A save that fails shows the system warning, keeps the old file's bytes and keeps the new text in
// the box, for both boxes.
TEST_F(NamePhotoTest, FailedSaveKeepsTheOldFileAndShowsTheErrorBox) {
    for (int box : {1, 2}) {
        SCOPED_TRACE(box);
        const fs::path file = Config(box == 1 ? "name.ini" : "photo.ini");
        WriteGbk(file, QStringLiteral("旧\r\n"));
        Open();
        dialogs().ClearLog();
        // Six Chinese characters take twelve bytes in GBK, well over the three-byte limit set
        // below.
        Box(box).SetText(QStringLiteral("新的名字很长"));
        {
            // The limit lives only inside these braces, so the reads and later writes in this test
            // run without it.
            FileSizeLimit limit(3);
            Click(SaveButton(box));
        }
        EXPECT_EQ(Boxes(), QStringList{QStringLiteral("系统警告|16")});
        EXPECT_EQ(ReadBytes(file), Gbk(QStringLiteral("旧\r\n")));
        EXPECT_EQ(Box(box).Text(), QStringLiteral("新的名字很长"));
        Reopen();
    }
    // With the whole config folder gone, saving the name also ends in the system warning, and the
    // save must not recreate the folder.
    fs::remove_all(app() / "config");
    Open();
    dialogs().ClearLog();
    NameBox().SetText(QStringLiteral("小明"));
    Click("saveNameButton");
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("系统警告|16")});
    EXPECT_FALSE(fs::exists(app() / "config"));
}

}  // namespace
}  // namespace kiwaro::testing
