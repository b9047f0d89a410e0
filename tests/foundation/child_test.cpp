/*
 * Tests the child-process helpers: WriteResourceToFile copying an embedded resource into a file,
 * ApplicationFolder's path normalisation, and ShowErrorBox's single dialog. WriteResourceToFile
 * returns 0 on success and nonzero otherwise; on failure, the target and its folder stay as they
 * were. Dialogs are captured by installing ScriptedDialogs, and the previous set is put back
 * afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "child/child.h"
#include "child/error_box.h"
#include "platform/dialogs/scripted_dialogs.h"
#include "platform/fileattr/fileattr.h"
#include "platform/resources/resources.h"
#include "tests/support/temp_app_folder.h"

namespace fs = std::filesystem;
using kiwaro::child::WriteResourceToFile;
using kiwaro::testing::ReadBytes;
using kiwaro::testing::ResourceBytes;
using kiwaro::testing::TempAppFolder;
using kiwaro::testing::WriteBytes;

namespace {

struct WriteCase {
    const char* name;
    std::string before;  // empty: no file
    bool hidden;
};

// The file must end holding exactly the resource bytes, whatever its old length, and its hidden
// mark must be unchanged by the rewrite.
TEST(WriteResourceToFile, FileHoldsExactlyTheResource) {
    const WriteCase cases[] = {
        {"new file", "", false},
        {"longer old file is cut", std::string(10000, 'x'), false},
        {"shorter old file", "ab", false},
        {"hidden file", std::string(3000, 'y'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempAppFolder app;
        const fs::path file = app / "temp.mid";
        if (!c.before.empty()) WriteBytes(file, c.before);
        if (c.hidden) kiwaro::fileattr::SetHidden(file);
        EXPECT_EQ(WriteResourceToFile(126, "CUSTOM", file), 0);
        EXPECT_EQ(ReadBytes(file), ResourceBytes("CUSTOM", 126));
        EXPECT_EQ(kiwaro::fileattr::IsHidden(file), c.hidden);
    }
}

// An unknown id (450) or an unknown type ("NOPE") returns nonzero, leaves an existing file as it
// was, and creates no new file.
TEST(WriteResourceToFile, MissingResourceTouchesNothing) {
    TempAppFolder app;
    const fs::path file = app / "temp.swf";
    WriteBytes(file, "old movie");
    EXPECT_NE(WriteResourceToFile(450, "CUSTOM", file), 0);
    EXPECT_EQ(ReadBytes(file), "old movie");
    EXPECT_NE(WriteResourceToFile(101, "NOPE", app / "other.bin"), 0);
    EXPECT_FALSE(fs::exists(app / "other.bin"));
}

// A missing parent folder makes the write fail; the folder is not created.
TEST(WriteResourceToFile, MissingFolderCreatesNothing) {
    TempAppFolder app;
    EXPECT_NE(WriteResourceToFile(126, "CUSTOM", app / "nowhere" / "qmt01.ini"), 0);
    EXPECT_FALSE(fs::exists(app / "nowhere"));
}

TEST(ApplicationFolder, HasNoTrailingSeparator) {
    TempAppFolder app;
    // The override is given a trailing slash, which ApplicationFolder strips.
    kiwaro::child::OverrideApplicationFolder(app.path().string() + "/");
    EXPECT_EQ(kiwaro::child::ApplicationFolder(), app.path());
    EXPECT_NE(kiwaro::child::ApplicationFolder().string().back(), '/');
}

TEST(ShowErrorBox, ShowsTheOneErrorBox) {
    // The raw pointer is kept only to inspect the shown boxes; ownership passes to InstallDialogs
    // through the unique_ptr.
    auto* scripted = new kiwaro::ScriptedDialogs;
    auto previous = kiwaro::InstallDialogs(std::unique_ptr<kiwaro::Dialogs>(scripted));
    kiwaro::child::ShowErrorBox(QStringLiteral("找不到文件 /x/config/qmt01.ini"));
    ASSERT_EQ(scripted->shown().size(), 1u);
    const auto& box = scripted->shown().front();
    EXPECT_EQ(box.kind, kiwaro::ShownBox::Kind::Message);
    // The message is prefixed with a fixed heading and a blank line, both using CR LF.
    EXPECT_EQ(box.text, QStringLiteral("系统发现错误\r\n\r\n找不到文件 /x/config/qmt01.ini"));
    EXPECT_EQ(box.title, QStringLiteral("系统警告"));
    EXPECT_EQ(box.style, 16);
    // The previous dialogs are put back so later tests do not see this scripted set.
    kiwaro::InstallDialogs(std::move(previous));
}

}  // namespace
