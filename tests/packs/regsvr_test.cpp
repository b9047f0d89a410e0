#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/com/registry.h"
#include "tests/packs/pack_folder.h"

namespace fs = std::filesystem;

namespace kiwaro::com {
namespace {

using testing::ReadBytes;
using testing::TempAppFolder;
using testing::WriteBytes;

struct ToolRun {
    int status;
    std::string output;  // stdout and stderr
};

ToolRun Regsvr(const std::string& arguments, const fs::path& registry, const fs::path& folder = "/") {
    const std::string command = "cd '" + folder.string() + "' && KIWARO_REGISTRY='" + registry.string() + "' '" +
                                testing::RegsvrFile().string() + "' " + arguments + " 2>&1";
    ToolRun run{-1, ""};
    FILE* pipe = ::popen(command.c_str(), "r");
    char line[1024];
    while (pipe && std::fgets(line, sizeof line, pipe)) run.output += line;
    if (pipe) {
        const int status = ::pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class RegsvrTool : public ::testing::Test {
protected:
    TempAppFolder app{false};
    fs::path registry = app / "registry";
    fs::path pack = app / "QMT03.so";
    void SetUp() override { fs::copy_file(testing::SamplePacks().folder / "QMT03.so", pack); }
};

TEST_F(RegsvrTool, RegistersAndUnregistersAPack) {
    const ToolRun reg = Regsvr(Quoted(pack), registry);
    EXPECT_EQ(reg.status, 0) << reg.output;
    const std::string file = fs::canonical(pack).string();
    EXPECT_EQ(reg.output, "regsvr: registered " + file + " as QMT03.hz3 in " + registry.string() + "\n");
    EXPECT_TRUE(Registry::Read(registry).ClassOfProgId("QMT03.hz3"));

    const ToolRun unreg = Regsvr("-u " + Quoted(pack), registry);
    EXPECT_EQ(unreg.status, 0) << unreg.output;
    EXPECT_EQ(unreg.output, "regsvr: unregistered " + file + " (QMT03.hz3) from " + registry.string() + "\n");
    EXPECT_FALSE(Registry::Read(registry).ClassOfProgId("QMT03.hz3"));
}

TEST_F(RegsvrTool, ARelativePathIsTheUsersOwnAndMadeAbsolute) {
    const ToolRun run = Regsvr("QMT03.so", registry, app.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Registry::Read(registry).FindClass(*Registry::Read(registry).ClassOfProgId("QMT03.hz3"))->server,
              fs::canonical(pack));
}

TEST_F(RegsvrTool, RefusesWhatIsNoSelfRegisteringServer) {
    WriteBytes(app / "text.so", "not a library at all\n");
    const std::string real = ReadBytes(pack);
    WriteBytes(app / "cut.so", real.substr(0, 2000));
    WriteBytes(registry, "# untouched\n");
    const std::pair<fs::path, std::string> cases[] = {
        {testing::FixtureFile("no_marker.so"), "没有版本信息，不是自登记的服务器"},
        {testing::FixtureFile("wrong_marker.so"), "没有自登记标记（版本信息里没有 OLESelfRegister）"},
        {testing::FixtureFile("no_export.so"), "缺少入口 DllRegisterServer"},
        {app / "text.so", "text.so 不是程序库"},
        {app / "cut.so", "cut.so 已损坏"},
        {app / "none.so", "none.so，请重新安装程序"},
        {app.path(), " 不是程序库"},
    };
    for (const auto& [file, message] : cases) {
        const ToolRun run = Regsvr(Quoted(file), registry);
        EXPECT_EQ(run.status, 1) << file;
        EXPECT_NE(run.output.find("regsvr: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
    }
    EXPECT_EQ(ReadBytes(registry), "# untouched\n");
}

TEST_F(RegsvrTool, AnUnwritableOrDamagedRegistryFailsClearly) {
    WriteBytes(app / "blocker", "a file where the registry's folder should be");
    const fs::path blocked = app / "blocker/registry";
    ToolRun run = Regsvr(Quoted(pack), blocked);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("程序库 " + fs::canonical(pack).string() + " 的 DllRegisterServer 失败：无法更新对象登记表 " +
                              blocked.string() + "：路径中有一段不是文件夹"),
              std::string::npos)
        << run.output;

    WriteBytes(registry, "progid\tbroken\n");
    run = Regsvr(Quoted(pack), registry);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("对象登记表 " + registry.string() + " 已损坏：第 1 行"), std::string::npos)
        << run.output;
    EXPECT_EQ(ReadBytes(registry), "progid\tbroken\n");  // others' entries are never dropped
}

// Each run adds a class of its own; without the lock a run that read the file before another
// wrote it put back the older content, and that registration was lost while both said success.
TEST_F(RegsvrTool, ParallelRunsKeepEveryRegistration) {
    constexpr int kRuns = 20;
    const fs::path server = testing::FixtureFile("numbered.so");
    for (int round = 0; round < 3; ++round) {
        fs::remove(registry);
        const std::string command = "cd / && export KIWARO_REGISTRY='" + registry.string() +
                                    "'; pids=''; for i in $(seq 1 " + std::to_string(kRuns) +
                                    "); do FIXTURE_SERVER_NUMBER=$i '" + testing::RegsvrFile().string() + "' " +
                                    Quoted(server) + " >/dev/null & pids=\"$pids $!\"; done; failed=0; " +
                                    "for p in $pids; do wait $p || failed=1; done; exit $failed";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run failed in round " << round;
        const Registry r = Registry::Read(registry);
        ASSERT_EQ(r.ProgIds().size(), std::size_t{kRuns}) << "round " << round << ":\n" << ReadBytes(registry);
        for (int i = 1; i <= kRuns; ++i) {
            const auto id = r.ClassOfProgId("Fixture." + std::to_string(i));
            ASSERT_TRUE(id) << "Fixture." << i << " lost in round " << round;
            ASSERT_NE(r.FindClass(*id), nullptr);
        }
    }
    // Nothing is left behind but the registry and its lock.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(app.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"QMT03.so", "registry", "registry.lock"}));
}

TEST_F(RegsvrTool, UsageErrors) {
    EXPECT_EQ(Regsvr("", registry).status, 2);
    EXPECT_EQ(Regsvr("-x " + Quoted(pack), registry).status, 2);
    EXPECT_FALSE(fs::exists(registry));
}

}  // namespace
}  // namespace kiwaro::com
