/*
 * Exercises the GBK text layer: the field reader that splits comma-separated records with quoting,
 * the first-field and trimmed-line readers over files, the refusal of bytes or characters outside
 * GBK, and the line writer that must leave an existing file untouched when it fails. Test files
 * live in a temporary application folder. The full-disk fixture makes writes fail through a tiny
 * mounted tmpfs or, failing that, through a file-size limit.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <filesystem>

#include "platform/failure/failure.h"
#include "platform/text/gbk.h"
#include "platform/text/textfile.h"
#include "tests/support/temp_app_folder.h"

namespace fs = std::filesystem;
using kiwaro::Failure;
using kiwaro::testing::ReadBytes;
using kiwaro::testing::TempAppFolder;
using kiwaro::testing::WriteBytes;
namespace text = kiwaro::text;

namespace {

// Inputs are written as UTF-8 literals and converted, so each case holds the bytes a GBK file
// would.
std::string Gbk(const char* utf8) { return text::ToGbk(QString::fromUtf8(utf8)); }

// Drains the reader until Next comes back empty. Records are not separated in the result, so pairs
// show only as alternating fields.
QStringList AllFields(const std::string& bytes) {
    text::FieldReader reader(bytes);
    QStringList fields;
    while (auto f = reader.Next()) fields << *f;
    return fields;
}

TEST(FieldReader, SplitsFreeFormFields) {
    struct Case {
        const char* name;
        std::string bytes;
        QStringList fields;
    };
    // Taken together, the cases fix the reader's rules. A line ends at CRLF or a lone LF, and
    // leading and trailing spaces go. A quoted field keeps its commas up to the closing quote or
    // the line end. A blank line still yields one empty field.
    const Case cases[] = {
        {"plain record", Gbk("101,一"), {"101", QStringLiteral("一")}},
        {"leading spaces skipped", Gbk(" 101,宜\r\n 102,对"), {"101", QStringLiteral("宜"), "102", QStringLiteral("对")}},
        {"final line break", Gbk("101,一\r\n"), {"101", QStringLiteral("一")}},
        {"no comma shifts the pairing", Gbk("101一\r\n102,二"), {QStringLiteral("101一"), "102", QStringLiteral("二")}},
        {"quoted field keeps commas", Gbk("\"王,小明\",x"), {QStringLiteral("王,小明"), "x"}},
        {"unclosed quote runs to the line end", Gbk("\"abc,d\r\nz"), {"abc,d", "z"}},
        {"blank line is an empty field", Gbk("a\r\n\r\nb"), {"a", "", "b"}},
        {"trailing spaces dropped", Gbk("ab  ,c"), {"ab", "c"}},
        {"lone LF ends a line", "a\nb", {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AllFields(c.bytes), c.fields);
    }
}

// The two Next calls consume both fields. The trailing CRLF, spaces and CRLF count as no further
// content, so AtEnd turns true without a third call.
TEST(FieldReader, AtEndIgnoresTrailingLineBreaksAndSpaces) {
    text::FieldReader reader(Gbk("101,一\r\n  \r\n"));
    EXPECT_FALSE(reader.AtEnd());
    reader.Next();
    reader.Next();
    EXPECT_TRUE(reader.AtEnd());
}

TEST(FirstField, FollowsTheReadingRule) {
    struct Case {
        const char* name;
        const char* content;
        const char* field;
    };
    const Case cases[] = {
        {"plain", "小明\r\n", "小明"},
        {"no line break", "小明", "小明"},
        {"cut at a comma", "小,明\r\n", "小"},
        {"leading spaces lost", "   小明\r\n", "小明"},
        {"quoted keeps commas and spaces", "\" 小,明 \"\r\n", " 小,明 "},
        {"only the first line", "甲\r\n乙\r\n", "甲"},
    };
    TempAppFolder app;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(app / "name.ini", Gbk(c.content));
        EXPECT_EQ(text::ReadFirstField(app / "name.ini"), QString::fromUtf8(c.field));
    }
}

// An empty file and an absent one both throw Failure rather than returning an empty result.
TEST(FirstField, EmptyOrMissingFileFails) {
    TempAppFolder app;
    WriteBytes(app / "empty.ini", "");
    EXPECT_THROW(text::ReadFirstField(app / "empty.ini"), Failure);
    EXPECT_THROW(text::ReadFirstField(app / "missing.ini"), Failure);
}

TEST(TrimmedLines, TrimSpacesOnlyAndKeepBlankLines) {
    TempAppFolder app;
    // Only spaces are trimmed: the tab before 102 stays, and the blank middle line is kept as an
    // empty entry. An empty file gives no lines at all.
    WriteBytes(app / "l.ini", Gbk(" 101,宜 \r\n\r\n\t102,对\r\n"));
    EXPECT_EQ(text::ReadTrimmedLines(app / "l.ini"),
              (QStringList{QStringLiteral("101,宜"), "", QStringLiteral("\t102,对")}));
    WriteBytes(app / "e.ini", "");
    EXPECT_TRUE(text::ReadTrimmedLines(app / "e.ini").isEmpty());
}

TEST(Gbk, RejectsBytesThatAreNotGbk) {
    TempAppFolder app;
    WriteBytes(app / "bad.ini", std::string("101,\xff\xff\r\n", 8));
    try {
        text::ReadTrimmedLines(app / "bad.ini");
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_TRUE(f.description().contains(QStringLiteral("不是 GBK"))) << f.description().toStdString();
    }
    // A lone lead byte with nothing after it is rejected by the field reader as well as by the
    // file reader.
    EXPECT_THROW(AllFields(std::string("\x81", 1)), Failure);
}

TEST(Gbk, UnencodableCharacterWritesNothing) {
    TempAppFolder app;
    const fs::path file = app / "name.ini";
    WriteBytes(file, "old");
    try {
        // The emoji has no GBK form, so encoding fails before any file is touched. The old
        // contents stay, and the folder may hold only the target and config, so no temporary file
        // is left behind.
        text::WriteLinesSafely(file, {QStringLiteral("小明😀")});
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_TRUE(f.description().contains(QStringLiteral("😀"))) << f.description().toStdString();
        EXPECT_TRUE(f.description().contains("U+1F600")) << f.description().toStdString();
    }
    EXPECT_EQ(ReadBytes(file), "old");
    for (const auto& e : fs::directory_iterator(app.path())) {
        EXPECT_TRUE(e.path().filename() == "name.ini" || e.path().filename() == "config") << e.path();
    }
}

TEST(WriteLinesSafely, WritesCrLfAfterEveryLine) {
    TempAppFolder app;
    text::WriteLinesSafely(app / "l.ini", {QStringLiteral("101,一"), "", "102,x"});
    // Every line is followed by CRLF, the empty one and the last included.
    EXPECT_EQ(ReadBytes(app / "l.ini"), Gbk("101,一\r\n\r\n102,x\r\n"));
}

// A full disk: a tiny tmpfs where root may mount one, else a file size limit that makes the
// kernel refuse the write the same way.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // Mounting needs privileges. If it fails, SIGXFSZ is ignored so that going past the size
        // limit fails the write instead of killing the process, and the current limit is saved for
        // TearDown.
        mounted_ = ::mount("tmpfs", app_.path().c_str(), "tmpfs", 0, "size=8k") == 0;
        if (!mounted_) {
            ::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &saved_);
        }
    }
    void TearDown() override {
        if (mounted_) ::umount(app_.path().c_str());
        else ::setrlimit(RLIMIT_FSIZE, &saved_);
    }
    void Fill() {
        if (!mounted_) {
            // The soft limit drops to 4096 bytes while the hard limit keeps its saved value, so
            // TearDown can raise the soft limit again.
            rlimit small{4096, saved_.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
    }
    // The test later expects exactly one entry in this folder, the file it writes itself.
    TempAppFolder app_{false};
    bool mounted_ = false;
    rlimit saved_{};
};

TEST_F(FullDisk, FailedSaveLeavesTheOldFileIntact) {
    const fs::path file = app_ / "qmt01.ini";
    const std::string old = Gbk("101,一\r\n102,二\r\n");
    WriteBytes(file, old);
    Fill();
    QStringList big;
    // Records such as "100,木" plus CRLF take 8 bytes, and 9 once the number has four digits. That
    // comes to about 26 000 bytes, well past both the 8k tmpfs and the 4096-byte limit.
    for (int i = 0; i < 3000; ++i) big << QStringLiteral("%1,木").arg(100 + i);
    EXPECT_THROW(text::WriteLinesSafely(file, big), Failure);
    EXPECT_EQ(ReadBytes(file), old);
    int entries = 0;
    // Exactly one entry must remain; a leftover temporary file from the failed write would raise
    // the count.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(app_.path())) ++entries;
    EXPECT_EQ(entries, 1) << "the temporary file was left behind";
}

}  // namespace
