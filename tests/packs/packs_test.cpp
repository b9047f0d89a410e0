/*
 * Tests the six installed packs through the platform's object layer. Each test installs packs into
 * a temporary folder with its own registry, creates an object by prog id and calls its save method
 * with an id as text. It then compares the bytes left in the folder's temp.swf with the movie the
 * pack set's manifest names. The contract tests run once for each set from PackSets, while the
 * Packs fixture installs only the grade 1 sample pack and covers names, registration, registry
 * caching, damaged servers and library lifetime. The last test inspects the built pack files with
 * nm and objdump.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <thread>

#include "catalogue/grades.h"
#include "platform/com/automation.h"
#include "platform/com/library.h"
#include "platform/com/registry.h"
#include "platform/failure/failure.h"
#include "tests/packs/pack_folder.h"

namespace fs = std::filesystem;

namespace kiwaro::com {
namespace {

using testing::InstalledPacks;
using testing::PackSet;
using testing::ReadBytes;
using testing::WriteBytes;

// QString::arg fills every %1, so grade 3 gives "QMT03.hz3"; Method gives "SaveShz03" for the same
// grade.
QString ProgId(int grade) { return QStringLiteral("QMT0%1.hz%1").arg(grade); }
QString Method(int grade) { return QStringLiteral("SaveShz0%1").arg(grade); }

// Calls the grade's method with the id text and reports the failure, if any.
std::optional<Failure> Save(int grade, const QString& idText, Variant* result = nullptr) {
    // Creation and the call both throw Failure on any error, so one catch covers an unregistered
    // prog id, a missing library and a failed call, and nullopt means both succeeded. The result
    // is written only on success.
    try {
        Object object = CreateObject(ProgId(grade));
        const Variant r = CallByName(object, Method(grade), {TextArgument(idText)});
        if (result) *result = r;
        return std::nullopt;
    } catch (const Failure& f) {
        return f;
    }
}

bool Loaded(const fs::path& library) {
    // RTLD_NOLOAD returns a handle only when the library is already mapped and never maps it, so
    // asking does not keep the library in memory; the handle it does return raises the library's
    // reference count, hence the dlclose.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

class PackContract : public ::testing::TestWithParam<PackSet> {
protected:
    // Built in the member initializer from GetParam, so each test gets its set's packs freshly
    // installed and no temp.swf or registry change reaches the next test.
    InstalledPacks packs{GetParam()};
};

TEST_P(PackContract, EachProgIdWritesItsOwnMovie101) {
    std::optional<std::string> grade1;
    for (int grade = 1; grade <= 6; ++grade) {
        SCOPED_TRACE(grade);
        // Starts as a 16-bit 1, not empty, so IsEmpty below shows the method returned an empty
        // value rather than that nothing was assigned.
        Variant result(std::int16_t{1});
        ASSERT_FALSE(Save(grade, "101", &result));
        EXPECT_TRUE(result.IsEmpty());
        const std::optional<std::string> movie = GetParam().Movie(grade, 101);
        ASSERT_TRUE(movie);
        EXPECT_EQ(ReadBytes(packs.movieFile()), *movie);
        if (grade == 1) grade1 = movie;
        // grade1 was set on the previous pass, so the dereference is valid; grade 2's movie 101
        // must differ from grade 1's, so a pack that served another grade's movie would fail here.
        if (grade == 2) {
            EXPECT_NE(*movie, *grade1);
        }
        // Removed before the next grade, so each comparison sees only the write of that grade's
        // call.
        fs::remove(packs.movieFile());
    }
}

TEST_P(PackContract, EveryMovieIsWrittenExactlyAndNoneBeyondTheLast) {
    for (const Grade& g : GradeTable::All()) {
        SCOPED_TRACE(g.number);
        const std::map<int, fs::path> movies = GetParam().Movies(g.number);
        // An empty manifest would make the loop below pass without checking anything.
        ASSERT_FALSE(movies.empty());
        for (const auto& [id, file] : movies) {
            ASSERT_FALSE(Save(g.number, QString::number(id)));
            ASSERT_EQ(ReadBytes(packs.movieFile()), ReadBytes(file)) << id;
            fs::remove(packs.movieFile());
        }
        Variant result(std::int16_t{1});
        // One past the grade's last movie id: the call succeeds with an empty result and creates
        // no file, since the previous movie's file was removed at the end of the loop.
        ASSERT_FALSE(Save(g.number, QString::number(g.lastMovieId + 1), &result));
        EXPECT_TRUE(result.IsEmpty());
        EXPECT_FALSE(fs::exists(packs.movieFile()));
    }
}

TEST_P(PackContract, IdTextThatDoesNotConvertFailsAndWritesNothing) {
    // "40000" lies just above and "-32769" just below the 16-bit range -32768..32767 and overflow,
    // while text that is no number, empty text included, is a type mismatch.
    const std::pair<const char*, HResult> cases[] = {{"abc", kTypeMismatch}, {"", kTypeMismatch},
                                                    {"40000", kOverflow},  {"-32769", kOverflow}};
    for (const auto& [text, code] : cases) {
        const std::optional<Failure> f = Save(1, text);
        ASSERT_TRUE(f) << text;
        EXPECT_EQ(f->code(), code);
        // The description names the called method and then gives the code's own text.
        EXPECT_EQ(f->description(), QStringLiteral("调用 SaveShz01 失败：%1").arg(code == kOverflow ? QStringLiteral("数值溢出") : QStringLiteral("类型不匹配")));
        EXPECT_FALSE(fs::exists(packs.movieFile())) << text;
    }
    // Spaces and fractions convert first: " 101.4 " is movie 101.
    ASSERT_FALSE(Save(1, " 101.4 "));
    EXPECT_EQ(ReadBytes(packs.movieFile()), GetParam().Movie(1, 101));
}

TEST_P(PackContract, ALeftoverMovieIsReplacedExactly) {
    // If the pack wrote over the file without truncating it, trailing 'x' bytes would remain
    // wherever the movie is shorter than these 300000 bytes.
    WriteBytes(packs.movieFile(), std::string(300'000, 'x'));
    ASSERT_FALSE(Save(2, "101"));
    EXPECT_EQ(ReadBytes(packs.movieFile()), GetParam().Movie(2, 101));
}

TEST_P(PackContract, AMissingMovieLeavesAnEarlierFileAlone) {
    WriteBytes(packs.movieFile(), "earlier");
    // Grade 1 has no movie 450: the call still succeeds and the file written before it keeps its
    // bytes.
    ASSERT_FALSE(Save(1, "450"));
    EXPECT_EQ(ReadBytes(packs.movieFile()), "earlier");
}

// The set's name becomes the instance name, so a failing test's name shows which pack set it ran
// on.
INSTANTIATE_TEST_SUITE_P(Packs, PackContract, ::testing::ValuesIn(testing::PackSets()),
                         [](const auto& info) { return info.param.name; });

class Packs : public ::testing::Test {
protected:
    // Only grade 1 is installed, from the sample set, so these tests never need the real packs.
    InstalledPacks packs{testing::SamplePacks(), {1}};
};

TEST_F(Packs, MethodNamesIgnoreCaseAndUnknownNamesFail) {
    // The prog id and the method name below both differ in case from the registered ones and still
    // resolve.
    Object object = CreateObject("qmt01.HZ1");
    EXPECT_TRUE(CallByName(object, "saveSHZ01", {TextArgument("101")}).IsEmpty());
    try {
        CallByName(object, "SaveShz02", {TextArgument("101")});
        // Reached only if the call did not throw.
        ADD_FAILURE();
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), kUnknownName);
        EXPECT_EQ(f.description(), QStringLiteral("对象没有方法 SaveShz02：未知的名称"));
    }
    try {
        CallByName(object, "SaveShz01", {});
        ADD_FAILURE();
    } catch (const Failure& f) {
        EXPECT_EQ(f.description(), QStringLiteral("调用 SaveShz01 失败：参数个数不对"));
    }
}

TEST_F(Packs, RegistrationRecordsTheClassTheInterfaceAndTheTypeLibrary) {
    // The registry written by installation is read back and checked by prog id, then by class.
    const Registry r = Registry::Read(packs.registry());
    const std::optional<Guid> id = r.ClassOfProgId("QMT01.hz1");
    ASSERT_TRUE(id);
    const ClassEntry* c = r.FindClass(*id);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, "hz1");
    EXPECT_EQ(c->server, fs::canonical(packs.pack(1)));
    EXPECT_EQ(c->threadingModel, "Apartment");
    const std::string text = ReadBytes(packs.registry());
    // The raw text is searched as well, for the tab-separated interface line and for the type
    // library line with its canonical server path.
    EXPECT_NE(text.find("interface\t{1B9E6B17-1C60-410B-9E3B-4CA719EE574F}\t_hz1\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\tQMT01\t1.0\t" + fs::canonical(packs.pack(1)).string()), std::string::npos) << text;

    // Unregistering the only installed pack must leave a registry equal to an empty one.
    RegisterServerFile(packs.pack(1), true);
    EXPECT_EQ(Registry::Read(packs.registry()), Registry{});
}

TEST_F(Packs, UnregisteredAndRemovedPacksFailEachInItsOwnWords) {
    try {
        CreateObject("QMT07.hz7");
        ADD_FAILURE();
    } catch (const Failure& f) {
        // A prog id that was never registered fails with kInvalidClassString.
        EXPECT_EQ(f.description(), QStringLiteral("无法创建对象“QMT07.hz7”：它没有登记，请重新安装程序"));
        EXPECT_EQ(f.code(), kInvalidClassString);
    }
    // The registration stays but its library goes, so creation now fails with kModuleNotFound.
    fs::remove(packs.pack(1));
    try {
        CreateObject("QMT01.hz1");
        ADD_FAILURE();
    } catch (const Failure& f) {
        // The folder is made canonical here, not the pack, because the pack file no longer exists
        // and fs::canonical would throw for it.
        EXPECT_EQ(f.description(), QStringLiteral("无法创建对象“QMT01.hz1”：找不到程序库 %1，请重新安装程序")
                                       .arg(QString::fromStdString(fs::canonical(packs.folder()).string() + "/QMT01.so")));
        EXPECT_EQ(f.code(), kModuleNotFound);
    }
}

// The program keeps the parsed registry between selections; whatever happens to the file after
// it was kept is seen by the next creation. Each case starts from a copy that has been kept.
TEST_F(Packs, ARegistryKeptBetweenCreationsFollowsEveryChangeOfItsFile) {
    const std::string original = ReadBytes(packs.registry());
    // If `from` is absent, find gives npos and replace throws std::out_of_range, which fails the
    // case loudly.
    const auto replace = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const std::pair<std::string, std::function<void(const fs::path&)>> cases[] = {
        // Rewritten in place, same size, its modification time put back, as a coarse clock may leave it.
        {"in place", [&](const fs::path& file) {
             struct stat before {};
             ASSERT_EQ(::stat(file.c_str(), &before), 0);
             // "r+" opens without truncating, and "hz1" and "hzX" have the same length, so the
             // size stays as it was and only the bytes change.
             FILE* f = std::fopen(file.c_str(), "r+");
             ASSERT_TRUE(f);
             const std::string changed = replace(original, "QMT01.hz1", "QMT01.hzX");
             std::fwrite(changed.data(), 1, changed.size(), f);
             std::fclose(f);
             // Restoring access and modification times leaves nothing but content to show the
             // change, so a registry cache that compared only size and time would keep the old
             // entries.
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         }},
        {"damaged", [&](const fs::path& file) { WriteBytes(file, original + "nonsense\n"); }},
        {"removed", [&](const fs::path& file) { fs::remove(file); }},
        {"unregistered", [&](const fs::path&) { RegisterServerFile(packs.pack(1), true); }},
    };
    std::vector<fs::path> files;
    // One copy per case, all written before the single sleep below, so the wait is paid once
    // rather than once for each case.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        files.push_back(packs.folder() / ("registry" + std::to_string(i)));
        WriteBytes(files.back(), original);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // older than the clock's uncertainty
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [name, change] = cases[i];
        SCOPED_TRACE(name);
        // Points the registry at this case's own copy for this pass only.
        testing::ScopedEnv env("KIWARO_REGISTRY", files[i].string());
        // The first creation parses the file and keeps it; the second is served from what was
        // kept, so the change below happens after caching.
        CreateObject("QMT01.hz1");
        CreateObject("QMT01.hz1");  // from the kept registry
        change(files[i]);
        try {
            CreateObject("QMT01.hz1");
            ADD_FAILURE() << "the registry before the change was used";
        } catch (const Failure& f) {
            // The damaged copy must fail with kRegistryDamaged and quote the added line. The other
            // three no longer map QMT01.hz1 to a class: renamed, removed or unregistered.
            if (name == "damaged") {
                EXPECT_EQ(f.code(), kRegistryDamaged);
                EXPECT_TRUE(f.description().contains(QStringLiteral("nonsense"))) << f.what();
            } else {
                EXPECT_EQ(f.code(), kInvalidClassString) << f.what();
            }
        }
        if (name == "in place") {
            // The renamed prog id now resolves, so the new content was read, not just the old
            // dropped.
            EXPECT_TRUE(CreateObject("QMT01.hzX"));
        }
    }
}

TEST_F(Packs, DamagedServersAreRefusedOnCreation) {
    // Registry entries that lead to files which are no working server.
    WriteBytes(packs.folder() / "text.so", "just some text\n");
    // The first 5000 bytes of a real pack: a library header with the rest cut off.
    WriteBytes(packs.folder() / "cut.so", ReadBytes(packs.pack(1)).substr(0, 5000));
    const std::pair<fs::path, std::string> cases[] = {
        {packs.folder() / "text.so", "text.so 不是程序库"},
        {packs.folder() / "cut.so", "cut.so 已损坏"},
        {testing::FixtureFile("no_export.so"), "缺少入口 DllGetClassObject"},
        {testing::FixtureFile("wrong_marker.so"), "缺少入口 DllGetClassObject"},
    };
    for (const auto& [file, message] : cases) {
        Registry r = Registry::Read(packs.registry());
        // Only the server path changes, with the name and threading model kept, so each case's
        // failure comes from its file.
        r.SetClass(*r.ClassOfProgId("QMT01.hz1"), {"hz1", file, "Apartment"});
        r.Write(packs.registry());
        try {
            CreateObject("QMT01.hz1");
            ADD_FAILURE() << file;
        } catch (const Failure& f) {
            // Each description starts with the prog id's creation prefix and contains the case's
            // own words, which name the file where one is expected.
            EXPECT_TRUE(f.description().startsWith(QStringLiteral("无法创建对象“QMT01.hz1”："))) << f.what();
            EXPECT_TRUE(f.description().contains(QString::fromStdString(message))) << f.what();
        }
    }
}

TEST_F(Packs, ALibraryStaysLoadedUntilUnusedLibrariesAreFreed) {
    const fs::path library = fs::canonical(packs.pack(1));
    // Two objects of one class share one loaded library.
    Object first = CreateObject("QMT01.hz1");
    Object second = CreateObject("QMT01.hz1");
    EXPECT_TRUE(Loaded(library));
    // Releasing one leaves that Object empty while the other keeps the library mapped.
    first.Release();
    EXPECT_FALSE(first);
    EXPECT_TRUE(Loaded(library));
    Object moved = std::move(second);
    EXPECT_TRUE(CallByName(moved, "SaveShz01", {TextArgument("102")}).IsEmpty());
    // An Object replaced by an empty one fails each call with Failure.
    moved = Object();
    EXPECT_THROW(CallByName(moved, "SaveShz01", {TextArgument("102")}), Failure);
    // The next selection finds the library still there and uses it again.
    EXPECT_TRUE(Loaded(library));
    Object again = CreateObject("QMT01.hz1");
    EXPECT_TRUE(CallByName(again, "SaveShz01", {TextArgument("103")}).IsEmpty());
    // Nothing is unloaded while `again` lives; only after its release does FreeUnusedLibraries
    // take the library out of memory.
    FreeUnusedLibraries();
    EXPECT_TRUE(Loaded(library));  // an object still lives
    again.Release();
    FreeUnusedLibraries();
    EXPECT_FALSE(Loaded(library));
}

TEST(PackFiles, ExportOnlyTheFourEntryPointsAndNeedNoQt) {
    // Checks every pack of every set PackSets returns, grades 1 to 6.
    for (const PackSet& set : testing::PackSets()) {
        for (int n = 1; n <= 6; ++n) {
            const fs::path pack = set.folder / ("QMT0" + std::to_string(n) + ".so");
            // Collects the command's whole output; if popen fails the output stays empty and the
            // comparison below fails.
            const auto run = [](const std::string& command) {
                std::string out;
                FILE* pipe = ::popen(command.c_str(), "r");
                char line[512];
                while (pipe && std::fgets(line, sizeof line, pipe)) out += line;
                if (pipe) ::pclose(pipe);
                return out;
            };
            // nm prints "address type name", so $3 keeps only the names; after sort the four entry
            // points must be the only defined dynamic symbols.
            EXPECT_EQ(run("nm -D --defined-only '" + pack.string() + "' | awk '{print $3}' | sort"),
                      "DllCanUnloadNow\nDllGetClassObject\nDllRegisterServer\nDllUnregisterServer\n")
                << pack;
            // grep -c prints a count even when nothing matches, so "0\n" means no NEEDED library
            // has "qt" in its name, in any case.
            EXPECT_EQ(run("objdump -p '" + pack.string() + "' | grep NEEDED | grep -ci qt"), "0\n") << pack;
        }
    }
}

}  // namespace
}  // namespace kiwaro::com
