// Files that are not what the program expects: FIFOs, devices, folders, huge files and links out
// of the folder. Every reader refuses them at once with a clear message; every writer replaces
// the name rather than writing through it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>

#include "catalogue/grades.h"
#include "catalogue/lists.h"
#include "child/child.h"
#include "platform/com/registry.h"
#include "platform/com/result.h"
#include "platform/failure/failure.h"
#include "platform/fileattr/fileattr.h"
#include "platform/mci/mci.h"
#include "platform/text/gbk.h"
#include "platform/text/regular_file.h"
#include "platform/text/safe_write.h"
#include "platform/text/textfile.h"
#include "tests/support/temp_app_folder.h"

namespace fs = std::filesystem;
using kiwaro::Failure;
using kiwaro::GradeTable;
using kiwaro::testing::ReadBytes;
using kiwaro::testing::ResourceBytes;
using kiwaro::testing::TempAppFolder;
using kiwaro::testing::WriteBytes;
namespace text = kiwaro::text;

namespace {

// Each value is one way MakeHostile can occupy a file name; kLinkOutside is used only by the
// writer tests.
enum class Kind { kFifo, kDevZeroLink, kHugeLine, kManyFields, kDanglingLink, kFolder, kLinkOutside };

struct HostileCase {
    const char* name;
    Kind kind;
};

// Readers face every kind except kLinkOutside.
const HostileCase kReadCases[] = {
    {"FIFO without a writer", Kind::kFifo},
    {"link to /dev/zero", Kind::kDevZeroLink},
    {"10 MB single line", Kind::kHugeLine},
    {"5 million fields", Kind::kManyFields},
    {"dangling link", Kind::kDanglingLink},
    {"folder", Kind::kFolder},
};

// Puts the hostile thing at `file`; `outside` is a folder beyond the application folder.
void MakeHostile(Kind kind, const fs::path& file, const fs::path& outside) {
    // The name is cleared first so each kind starts from nothing, whatever the previous case left
    // there.
    fs::remove_all(file);
    switch (kind) {
        // A FIFO with no writer makes a plain open for reading block, so a reader that opened it
        // unchecked would hang.
        case Kind::kFifo: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); break;
        case Kind::kDevZeroLink: fs::create_symlink("/dev/zero", file); break;
        // 10 << 20 is 10,485,760 bytes with no line end.
        case Kind::kHugeLine: WriteBytes(file, std::string(10 << 20, 'x')); break;
        case Kind::kManyFields: {
            std::string fields;
            fields.reserve(10 << 20);
            // 5,000,000 copies of "1," make 10,000,000 bytes, which the reserve of 10 << 20 covers
            // in one allocation.
            for (int i = 0; i < 5'000'000; ++i) fields += "1,";
            WriteBytes(file, fields);
            break;
        }
        // The link's target is never created; the writer test checks it still does not exist
        // afterwards.
        case Kind::kDanglingLink: fs::create_symlink(outside / "nothing-here", file); break;
        case Kind::kFolder: fs::create_directories(file / "inside"); break;
        case Kind::kLinkOutside:
            // The victim's contents are checked afterwards to show that no writer followed the
            // link.
            WriteBytes(outside / "victim", "the family's own file");
            fs::create_symlink(outside / "victim", file);
            break;
    }
}

// A folder beyond the application folder, removed at the end.
class OutsideFolder {
public:
    OutsideFolder() {
        std::string pattern = (fs::temp_directory_path() / "kiwaro-outside-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, hence the mutable buffer from pattern.data().
        path_ = ::mkdtemp(pattern.data());
    }
    ~OutsideFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// A reader that hangs is stopped by the alarm, which fails the test program.
class HostileFiles : public ::testing::Test {
protected:
    // If a case blocks, SIGALRM's default action ends the whole test program after 60 seconds;
    // TearDown cancels the alarm.
    void SetUp() override { ::alarm(60); }
    void TearDown() override { ::alarm(0); }
    TempAppFolder app_;
    OutsideFolder outside_;
};

template <typename F>
double Seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// file gives the path that read uses, so MakeHostile can place the hostile thing there first.
struct Reader {
    const char* name;
    std::function<fs::path(const TempAppFolder&)> file;
    // Throws Failure, or returns false, when the reader refused the file or read nothing from it.
    std::function<bool()> read;
};

// Every reader meets every read case and must refuse it, by Failure or by returning false, in
// under 2 seconds. Any Failure message must name the file's path and contain no English phrase.
TEST_F(HostileFiles, EveryReaderRefusesAtOnce) {
    const auto& g1 = *GradeTable::ByNumber(1);
    const Reader readers[] = {
        {"lesson list", [&](auto&) { return kiwaro::ListFilePath(g1); },
         [&] {
             kiwaro::ReadLessonList(g1, [](const QString&, const QString&) {});
             return true;
         }},
        {"editor list", [&](auto&) { return kiwaro::ListFilePath(g1); },
         [&] {
             kiwaro::ReadListLines(g1);
             return true;
         }},
        {"name.ini", [](auto& a) { return a / "config" / "name.ini"; },
         [&] {
             text::ReadFirstField(app_ / "config" / "name.ini");
             return true;
         }},
        {"object registry", [](auto& a) { return a / "registry"; },
         [&] {
             try {
                 // A dangling link reads as no registry at all; the next write replaces the link.
                 return !(kiwaro::com::Registry::Read(app_ / "registry") == kiwaro::com::Registry{});
             } catch (const kiwaro::com::Error& e) {
                 throw Failure(QString::fromStdString(e.what()));
             }
         }},
        {"temp.mid", [](auto& a) { return a / "temp.mid"; },
         [&] {
             // The path is quoted inside the MCI command string; close is sent whatever open
             // returned, and only a zero result from open counts as reading.
             const std::string command = "open \"" + (app_ / "temp.mid").string() + "\"";
             const bool opened = kiwaro::mci::SendString(command, nullptr, 0) == 0;
             kiwaro::mci::SendString("close \"" + (app_ / "temp.mid").string() + "\"", nullptr, 0);
             return opened;
         }},
    };
    for (const Reader& reader : readers) {
        for (const HostileCase& c : kReadCases) {
            SCOPED_TRACE(std::string(reader.name) + ": " + c.name);
            const fs::path file = reader.file(app_);
            MakeHostile(c.kind, file, outside_.path());
            bool refused = false;
            QString why;
            // The timing covers both the read and any exception it throws.
            const double seconds = Seconds([&] {
                try {
                    refused = !reader.read();
                } catch (const Failure& f) {
                    refused = true;
                    why = f.description();
                }
            });
            EXPECT_TRUE(refused);
            EXPECT_LT(seconds, 2.0);
            if (!why.isEmpty()) {
                EXPECT_TRUE(why.contains(QString::fromStdString(file.string()))) << why.toStdString();
                // Flags a word of four or more letters followed by a space and three or more
                // lowercase letters. Because the word must start at the beginning or after a
                // character other than a slash or letter, path segments after '/' do not match.
                EXPECT_FALSE(std::regex_search(why.toStdString(), std::regex("(^|[^/A-Za-z])[A-Za-z]{4,} [a-z]{3,}")))
                    << "English in the box: " << why.toStdString();
            }
            // The name is cleared so the next reader's case starts from nothing.
            fs::remove_all(file);
        }
    }
}

// Builds the largest list of whole records that fits under kMaxTextFileBytes. Each record is 8
// bytes ("101," plus two GBK bytes plus CR LF), so stopping when 12 more bytes would pass the cap
// keeps the total at or under it.
TEST_F(HostileFiles, ListAtTheCapReadsAndPastItIsRefused) {
    const auto& g1 = *GradeTable::ByNumber(1);
    std::string list;
    for (int id = 0; list.size() + 12 <= text::kMaxTextFileBytes; ++id) list += "101," + text::ToGbk(QStringLiteral("一")) + "\r\n";
    WriteBytes(kiwaro::ListFilePath(g1), list);
    EXPECT_NO_THROW(kiwaro::ReadListLines(g1));
    // Appending a further kMaxTextFileBytes of spaces puts the file well past the cap.
    WriteBytes(kiwaro::ListFilePath(g1), list + std::string(text::kMaxTextFileBytes, ' '));
    try {
        kiwaro::ReadListLines(g1);
        ADD_FAILURE() << "a list past the cap was read";
    } catch (const Failure& f) {
        // The refusal message must contain both phrases the user is meant to see.
        EXPECT_TRUE(f.description().contains(QStringLiteral("太大"))) << f.what();
        EXPECT_TRUE(f.description().contains(QStringLiteral("恢复"))) << f.what();
    }
}

// expected is the exact byte content that must stand at the name after writing.
struct Writer {
    const char* name;
    const char* file;  // in the application folder
    std::function<void(const fs::path&)> write;
    std::string expected;
};

// Each writer must leave a regular file at the name holding the expected bytes. Nothing may appear
// at a dangling link's target, and the linked-to file outside the folder must keep its contents.
TEST_F(HostileFiles, WritersReplaceTheNameNeverWriteThroughIt) {
    const HostileCase cases[] = {
        {"FIFO without a reader", Kind::kFifo},
        {"link to /dev/zero", Kind::kDevZeroLink},
        {"dangling link out of the folder", Kind::kDanglingLink},
        {"link to a file out of the folder", Kind::kLinkOutside},
    };
    const Writer writers[] = {
        {"temp.mid", "temp.mid",
         [](const fs::path& f) { EXPECT_EQ(kiwaro::child::WriteResourceToFile(126, "CUSTOM", f, text::Durability::kScratch), 0); },
         ResourceBytes("CUSTOM", 126)},
        {"skin.skn", "skin.skn", [](const fs::path& f) { EXPECT_EQ(kiwaro::child::WriteResourceToFile(127, "CUSTOM", f), 0); },
         ResourceBytes("CUSTOM", 127)},
        {"saved list", "list.ini", [](const fs::path& f) { text::WriteLinesSafely(f, {QStringLiteral("101,一")}); },
         text::ToGbk(QStringLiteral("101,一\r\n"))},
    };
    for (const Writer& writer : writers) {
        for (const HostileCase& c : cases) {
            SCOPED_TRACE(std::string(writer.name) + ": " + c.name);
            const fs::path file = app_ / writer.file;
            MakeHostile(c.kind, file, outside_.path());
            writer.write(file);
            // symlink_status does not follow links, so a link still standing at the name fails
            // this check.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "the name was not replaced";
            EXPECT_EQ(ReadBytes(file), writer.expected);
            EXPECT_FALSE(fs::exists(outside_ / "nothing-here")) << "written through a dangling link";
            if (c.kind == Kind::kLinkOutside) {
                EXPECT_EQ(ReadBytes(outside_ / "victim"), "the family's own file");
            }
            fs::remove(file);
        }
    }
}

// SetHidden records names in the folder's .hidden file. When that file is a link out of the
// folder, the link is replaced by a regular file holding the old contents plus the new name, and
// the outside file keeps "theirs".
TEST_F(HostileFiles, HiddenListLinkedOutIsReplacedNotAppendedTo) {
    WriteBytes(outside_ / ".hidden", "theirs");
    fs::create_symlink(outside_ / ".hidden", app_ / ".hidden");
    WriteBytes(app_ / "temp.mid", "music");
    kiwaro::fileattr::SetHidden(app_ / "temp.mid");
    EXPECT_EQ(ReadBytes(outside_ / ".hidden"), "theirs");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(app_ / ".hidden")));
    EXPECT_EQ(ReadBytes(app_ / ".hidden"), "theirs\ntemp.mid\n");
    EXPECT_TRUE(kiwaro::fileattr::IsHidden(app_ / "temp.mid"));
}

// With .hidden being a FIFO, IsHidden and SetHidden both return false without blocking, and the
// FIFO stays in place.
TEST_F(HostileFiles, HiddenListThatIsAFifoNeitherHangsNorIsReplaced) {
    ASSERT_EQ(::mkfifo((app_ / ".hidden").c_str(), 0600), 0);
    WriteBytes(app_ / "temp.mid", "music");
    EXPECT_FALSE(kiwaro::fileattr::IsHidden(app_ / "temp.mid"));
    EXPECT_FALSE(kiwaro::fileattr::SetHidden(app_ / "temp.mid"));
    EXPECT_TRUE(fs::is_fifo(app_ / ".hidden"));
}

// Sets a file's modification time `seconds` into the past.
void Age(const fs::path& file, int seconds) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

// A write with WriteLinesSafely removes, from the target's folder, old temporaries left by killed
// saves. Only ordinary files named "." + an existing file's name + "." + six characters, and an
// hour old, are removed; one only a second old is kept.
TEST(StaleTemporaries, KilledSavesAreClearedWhenTheFolderIsNextWritten) {
    TempAppFolder app;
    const fs::path config = app / "config";
    // Creates config/config so that ".config.backup" names a folder rather than a file.
    fs::create_directory(config / "config");
    struct Leftover {
        const char* name;
        int age;
        bool removed;
    };
    const Leftover leftovers[] = {
        {".qmt01.ini.a1B2c3", 3600, true},    // a killed save of the file written now
        {".qmt03.ini.Zz9yX8", 3600, true},    // of another list that stands in the folder
        {".qmt01.ini.q1w2e3", 1, false},      // young: a save that may still be running
        {".bashrc.backup", 3600, false},      // no file "bashrc" here: not ours
        {".gone.ini.abcdef", 3600, false},    // names nothing in the folder
        {".qmt02.ini.ab", 3600, false},       // not the temporary pattern
        {".config.backup", 3600, false},      // named for a folder, not a file the writer keeps
    };
    for (const Leftover& l : leftovers) {
        WriteBytes(config / l.name, "partial");
        Age(config / l.name, l.age);
    }
    fs::create_directory(config / ".qmt04.ini.dir123");
    Age(config / ".qmt04.ini.dir123", 3600);
    text::WriteLinesSafely(config / "qmt01.ini", {QStringLiteral("101,一")});
    for (const Leftover& l : leftovers) EXPECT_EQ(fs::exists(config / l.name), !l.removed) << l.name;
    EXPECT_TRUE(fs::is_directory(config / ".qmt04.ini.dir123")) << "only ordinary files are removed";
}

// Under a file-size limit the write fails with EFBIG and is reported, instead of SIGXFSZ killing
// the program. Runs in a child so that the limit stays there.
TEST(FileSizeLimit, WriteFailsAndIsReportedInsteadOfKillingTheProgram) {
    // A child process ignores the file-size signal and sets a soft RLIMIT_FSIZE of 4096, so
    // restoring grade 2's 5,659-byte list must fail. The child exits 0 only for a Failure carrying
    // EFBIG and the expected message, 1 if no Failure was thrown, and 2 for any other Failure.
    TempAppFolder app;
    const fs::path file = app / "config" / "qmt02.ini";
    // The original bytes are read before the fork so the parent can show the failed restore left
    // them unchanged.
    const std::string before = ReadBytes(file);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        text::IgnoreFileSizeSignal();
        const rlimit small{4096, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &small);
        int status = 1;
        try {
            kiwaro::RestoreDefaultList(*GradeTable::ByNumber(2));  // 5,659 bytes
        } catch (const Failure& f) {
            status = f.code() == EFBIG && f.description().contains(QStringLiteral("文件太大")) ? 0 : 2;
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that did not exit normally was ended by a signal, such as SIGXFSZ if it was not
    // ignored.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed restore was not reported as a failure";
    EXPECT_EQ(ReadBytes(file), before) << "the old list was lost";
}

// A non-empty folder standing at the list's name cannot be replaced by a file. The restore must
// throw a Failure with the expected message and leave the folder where it was.
TEST(RestoreDefaultList, FailureIsReportedAndTheOldListKept) {
    TempAppFolder app;
    const auto& g2 = *GradeTable::ByNumber(2);
    // A folder at the name cannot be replaced by a file.
    fs::remove(kiwaro::ListFilePath(g2));
    fs::create_directories(kiwaro::ListFilePath(g2) / "x");
    try {
        kiwaro::RestoreDefaultList(g2);
        ADD_FAILURE() << "a failed restore passed as a success";
    } catch (const Failure& f) {
        EXPECT_TRUE(f.description().contains(QStringLiteral("无法恢复默认列表"))) << f.what();
    }
    EXPECT_TRUE(fs::is_directory(kiwaro::ListFilePath(g2) / "x"));
}

}  // namespace
