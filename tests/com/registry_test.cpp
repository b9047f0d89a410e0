/*
 * Tests the file-backed object registry. Type libraries, interfaces, classes and ProgIDs are set
 * by id, serialized to tab-separated text lines and parsed back. Sample builds one of each around
 * a server path, and most tests round-trip or damage its text. Write is expected to create missing
 * folders, keep the old file and leave no temporary when it fails, and Location chooses the file
 * from environment variables.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/com/registry.h"
#include "platform/com/result.h"
#include "tests/support/temp_app_folder.h"

namespace fs = std::filesystem;

namespace kiwaro::com {
namespace {

using kiwaro::testing::ReadBytes;
using kiwaro::testing::ScopedEnv;
using kiwaro::testing::TempAppFolder;
using kiwaro::testing::WriteBytes;

constexpr Guid kClass = GuidLiteral("{C7342116-6EF6-4BA1-8E6D-4161054ED849}");
constexpr Guid kInterface = GuidLiteral("{1B9E6B17-1C60-410B-9E3B-4CA719EE574F}");
constexpr Guid kLib = GuidLiteral("{9C21AFF1-A58E-458B-B990-37BAFFD4A7BD}");

// A type library takes name, version and server. A class takes name, server and threading model,
// and the ProgID maps to the class id.
Registry Sample(const fs::path& server) {
    Registry r;
    r.SetTypeLib(kLib, {"QMT01", "1.0", server});
    r.SetInterface(kInterface, {"_hz1", kLib});
    r.SetClass(kClass, {"hz1", server, "Apartment"});
    r.SetProgId("QMT01.hz1", kClass);
    return r;
}

TEST(Registry, WritesAndReadsBackWhatRegistrationRecords) {
    TempAppFolder app(false);
    // Two levels of folders that don't exist yet.
    const fs::path file = app / "deep/er/registry";  // missing folders are made
    const Registry r = Sample("/opt/kiwaro dir/QMT01.so");
    r.Write(file);
    const Registry back = Registry::Read(file);
    EXPECT_EQ(back, r);
    // A lookup in a different case still finds the class.
    EXPECT_EQ(back.ClassOfProgId("qmt01.HZ1"), kClass);  // ProgIDs ignore case
    ASSERT_NE(back.FindClass(kClass), nullptr);
    EXPECT_EQ(back.FindClass(kClass)->server, "/opt/kiwaro dir/QMT01.so");
    EXPECT_EQ(back.FindClass(kClass)->threadingModel, "Apartment");
    EXPECT_EQ(back.FindInterface(kInterface)->typeLib, kLib);
    EXPECT_EQ(back.FindTypeLib(kLib)->version, "1.0");
}

TEST(Registry, MissingFileIsEmpty) {
    TempAppFolder app(false);
    EXPECT_EQ(Registry::Read(app / "none"), Registry{});
}

TEST(Registry, RemovingAClassDropsItsProgIds) {
    Registry r = Sample("/a/QMT01.so");
    r.SetProgId("Other.one", kClass);
    // Removing the class must drop every ProgID pointing at it, including one added later, while
    // the type library stays.
    r.RemoveClass(kClass);
    EXPECT_FALSE(r.ClassOfProgId("QMT01.hz1"));
    EXPECT_FALSE(r.ClassOfProgId("Other.one"));
    EXPECT_TRUE(r.FindTypeLib(kLib));
}

TEST(Registry, RefusesServerPathsThatAreNotAbsolute) {
    Registry r;
    // Relative, dot-relative, nested relative and empty paths are all refused with the code
    // kInvalidArgument, not just any Error.
    for (const char* path : {"QMT01.so", "./QMT01.so", "packs/QMT01.so", ""}) {
        try {
            r.SetClass(kClass, {"hz1", path, "Apartment"});
            ADD_FAILURE() << path;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), kInvalidArgument);
        }
    }
    EXPECT_THROW(r.SetTypeLib(kLib, {"QMT01", "1.0", "QMT01.so"}), Error);
    // A tab or newline in a field would split the line format. The last value, written out, would
    // read back as an extra progid line, so it is refused.
    EXPECT_THROW(r.SetProgId("two\tfields", kClass), Error);
    EXPECT_THROW(r.SetClass(kClass, {"hz1", "/a/b\nprogid\tX\t{C7342116-6EF6-4BA1-8E6D-4161054ED849}", "A"}), Error);
}

TEST(Registry, DamagedFilesAreRefusedWithTheLine) {
    const std::string good = Sample("/a/QMT01.so").Serialize();
    const std::pair<std::string, std::string> cases[] = {
        {"progid\tQMT01.hz1\n", "第 1 行：应有 3 项，实有 2 项"},
        {"class\t{C7342116-6EF6-4BA1-8E6D-4161054ED849}\thz1\tApartment\tQMT01.so\n", "不是绝对路径"},
        {"progid\tQMT01.hz1\t{not-a-guid}\n", "不是标识符"},
        {"# fine\n\nwhatever\tx\n", "第 3 行：未知的记录“whatever”"},
        {good + "progid\t\t" + kClass.ToString() + "\n", "第 6 行：ProgID 是空的"},
    };
    for (const auto& [bytes, message] : cases) {
        try {
            Registry::Parse(bytes, "reg");
            ADD_FAILURE() << bytes;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), kRegistryDamaged);
            // The message must name the file given to Parse ("reg") as well as the specific
            // reason.
            EXPECT_NE(std::string(e.what()).find("对象登记表 reg 已损坏"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    // Windows line ends and comments are fine.
    std::string crlf;
    // Turns every LF into CR LF.
    for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(Registry::Parse(crlf, "reg"), Sample("/a/QMT01.so"));
}

TEST(Registry, AFailedWriteLeavesTheOldFile) {
    TempAppFolder app(false);
    const fs::path file = app / "registry";
    Sample("/a/QMT01.so").Write(file);
    const std::string before = ReadBytes(file);
    // A folder where the file's folder should be: nothing can be written there.
    const fs::path blocked = app / "blocker/registry";
    // A plain file sits where the target's folder should be, so that write must fail.
    WriteBytes(app / "blocker", "a file, not a folder");
    try {
        Sample("/b/QMT01.so").Write(blocked);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("无法写入对象登记表"), std::string::npos);
    }
    EXPECT_EQ(ReadBytes(file), before);
    // Only registry and blocker may remain in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(app.path()), fs::directory_iterator()), 2);  // no temporary left
}

TEST(Registry, LocationFollowsTheEnvironment) {
    {
        ScopedEnv reg("KIWARO_REGISTRY", "/tmp/x/registry");
        EXPECT_EQ(Registry::Location(), "/tmp/x/registry");
    }
    // An empty KIWARO_REGISTRY counts as unset, so XDG_CONFIG_HOME decides: /cfg gives
    // /cfg/kiwaro/registry.
    ScopedEnv reg("KIWARO_REGISTRY", "");  // an empty value counts as unset
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(Registry::Location(), "/cfg/kiwaro/registry");
    }
    // With XDG_CONFIG_HOME removed, HOME decides: /home/kid gives
    // /home/kid/.config/kiwaro/registry.
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/kid");
    EXPECT_EQ(Registry::Location(), "/home/kid/.config/kiwaro/registry");
}

}  // namespace
}  // namespace kiwaro::com
