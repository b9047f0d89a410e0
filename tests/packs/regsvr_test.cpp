/*
 * Tests the regsvr command-line tool by running it through the shell with KIWARO_REGISTRY pointed
 * at a registry file in a temporary folder. Each test then checks the exit status, the combined
 * output and the registry file. Every test starts from a fresh folder holding a copy of the grade
 * 3 sample pack. The cases cover registering and unregistering, relative paths, files that are no
 * self-registering server, packs whose ELF loader tables PackImage has spoilt, a registry that
 * cannot be written or is damaged, twenty runs at once, and usage errors. Status 0 is success, 1 a
 * refused file or registry, 2 a usage error.
 */
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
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
    // The tool's exit code, or -1 when popen failed or the tool did not exit normally.
    int status;
    std::string output;  // stdout and stderr
};

ToolRun Regsvr(const std::string& arguments, const fs::path& registry, const fs::path& folder = "/") {
    // The tool runs from `folder` so relative arguments resolve there. `arguments` go to the shell
    // unquoted, which is why callers wrap paths with Quoted, and 2>&1 puts error messages into the
    // same output.
    const std::string command = "cd '" + folder.string() + "' && KIWARO_REGISTRY='" + registry.string() + "' '" +
                                testing::RegsvrFile().string() + "' " + arguments + " 2>&1";
    ToolRun run{-1, ""};
    FILE* pipe = ::popen(command.c_str(), "r");
    char line[1024];
    while (pipe && std::fgets(line, sizeof line, pipe)) run.output += line;
    if (pipe) {
        const int status = ::pclose(pipe);
        // pclose gives a wait status; the exit code is taken only when the tool exited normally,
        // and a death by signal gives -1.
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
    // The pack is copied in SetUp, after the member initializers have made the folder and the two
    // paths in it.
    void SetUp() override { fs::copy_file(testing::SamplePacks().folder / "QMT03.so", pack); }
};

TEST_F(RegsvrTool, RegistersAndUnregistersAPack) {
    const ToolRun reg = Regsvr(Quoted(pack), registry);
    EXPECT_EQ(reg.status, 0) << reg.output;
    const std::string file = fs::canonical(pack).string();
    // The output names the canonical pack path, the prog id it found and the registry path, on one
    // line.
    EXPECT_EQ(reg.output, "regsvr: registered " + file + " as QMT03.hz3 in " + registry.string() + "\n");
    EXPECT_TRUE(Registry::Read(registry).ClassOfProgId("QMT03.hz3"));

    // "-u" unregisters; its message uses the prog id in parentheses.
    const ToolRun unreg = Regsvr("-u " + Quoted(pack), registry);
    EXPECT_EQ(unreg.status, 0) << unreg.output;
    EXPECT_EQ(unreg.output, "regsvr: unregistered " + file + " (QMT03.hz3) from " + registry.string() + "\n");
    EXPECT_FALSE(Registry::Read(registry).ClassOfProgId("QMT03.hz3"));
}

TEST_F(RegsvrTool, ARelativePathIsTheUsersOwnAndMadeAbsolute) {
    // Run from inside the folder with a bare file name; the registry must record the canonical
    // absolute path, not the name as typed.
    const ToolRun run = Regsvr("QMT03.so", registry, app.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Registry::Read(registry).FindClass(*Registry::Read(registry).ClassOfProgId("QMT03.hz3"))->server,
              fs::canonical(pack));
}

TEST_F(RegsvrTool, RefusesWhatIsNoSelfRegisteringServer) {
    WriteBytes(app / "text.so", "not a library at all\n");
    const std::string real = ReadBytes(pack);
    // The first 2000 bytes of the real pack: a library header with the rest cut off.
    WriteBytes(app / "cut.so", real.substr(0, 2000));
    // A registry with known content, so that any write by a refused run shows in the check at the
    // end.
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
        // Every refusal exits with 1 and prefixes its message with "regsvr: ".
        EXPECT_EQ(run.status, 1) << file;
        EXPECT_NE(run.output.find("regsvr: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
    }
    EXPECT_EQ(ReadBytes(registry), "# untouched\n");
}

// A pack file whose loader tables are garbage: the loader would follow them into wild memory
// inside dlopen. Each copy below keeps every segment inside the file, so only a check of the
// tables themselves tells it apart from a sound pack.
class PackImage {
public:
    // Holds the whole pack file as bytes; every accessor below reads and writes this buffer in
    // place, and bytes() hands back the result to be written out.
    explicit PackImage(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string& bytes() { return bytes_; }
    template <class T>
    T* At(std::uint64_t offset) {
        // Rejects any object that would reach past the end of the buffer, so a spoil step built on
        // a wrong offset throws instead of writing outside the string.
        if (offset + sizeof(T) > bytes_.size()) throw std::out_of_range("past the pack file");
        return reinterpret_cast<T*>(bytes_.data() + offset);
    }
    // The ELF header always sits at offset 0.
    Elf64_Ehdr* Header() { return At<Elf64_Ehdr>(0); }
    Elf64_Phdr* Segment(std::uint32_t type) {
        for (int i = 0; i < Header()->e_phnum; ++i) {
            // The stride is sizeof(Elf64_Phdr), not e_phentsize, so a header with a changed
            // e_phentsize does not change where this lookup reads.
            auto* p = At<Elf64_Phdr>(Header()->e_phoff + i * sizeof(Elf64_Phdr));
            if (p->p_type == type) return p;
        }
        throw std::runtime_error("no such segment");
    }
    Elf64_Dyn* Dynamic(std::int64_t tag) {
        // Walks the dynamic table from its file offset until it finds the tag; DT_NULL ends the
        // table, so a missing tag throws instead of reading on.
        for (std::uint64_t at = Segment(PT_DYNAMIC)->p_offset;; at += sizeof(Elf64_Dyn)) {
            auto* d = At<Elf64_Dyn>(at);
            if (d->d_tag == tag) return d;
            if (d->d_tag == DT_NULL) throw std::runtime_error("no such dynamic entry");
        }
    }
    // The file offset of an address in the first segment that holds it.
    std::uint64_t Offset(std::uint64_t address) {
        for (int i = 0; i < Header()->e_phnum; ++i) {
            auto* p = At<Elf64_Phdr>(Header()->e_phoff + i * sizeof(Elf64_Phdr));
            // Uses p_filesz, not p_memsz, so an address that only exists in memory, such as
            // zero-filled data, has no file offset and throws.
            if (p->p_type == PT_LOAD && address >= p->p_vaddr && address < p->p_vaddr + p->p_filesz) {
                return p->p_offset + (address - p->p_vaddr);
            }
        }
        throw std::runtime_error("address outside the file");
    }
    // The dynamic symbol named `name`, found through the section headers the loader never reads.
    Elf64_Sym* Symbol(const std::string& name) {
        for (int i = 0; i < Header()->e_shnum; ++i) {
            auto* section = At<Elf64_Shdr>(Header()->e_shoff + i * sizeof(Elf64_Shdr));
            if (section->sh_type != SHT_DYNSYM) continue;
            // sh_link of a SHT_DYNSYM section is the index of its string table, so st_name is an
            // offset into that section.
            auto* strings = At<Elf64_Shdr>(Header()->e_shoff + section->sh_link * sizeof(Elf64_Shdr));
            for (std::uint64_t at = section->sh_offset; at < section->sh_offset + section->sh_size; at += sizeof(Elf64_Sym)) {
                auto* symbol = At<Elf64_Sym>(at);
                // Compares the NUL-terminated name at that string offset with `name`.
                if (bytes_.c_str() + strings->sh_offset + symbol->st_name == name) return symbol;
            }
        }
        throw std::runtime_error("no symbol " + name);
    }
    Elf64_Rela* Relocation(std::int64_t tableTag, std::uint32_t type) {
        // The table's address from the dynamic entry is turned into a file offset first; the scan
        // then stops only at the first relocation of `type`, or when At passes the end of the file
        // and throws.
        const std::uint64_t at = Offset(Dynamic(tableTag)->d_un.d_ptr);
        for (std::uint64_t i = 0;; ++i) {
            auto* r = At<Elf64_Rela>(at + i * sizeof(Elf64_Rela));
            if (ELF64_R_TYPE(r->r_info) == type) return r;
        }
    }

private:
    std::string bytes_;
};

TEST_F(RegsvrTool, APackWithGarbageLoaderTablesIsDamagedNotACrash) {
    // Every spoil that moves a table or an address points it here, so the loader would have to
    // follow it outside the mapped file.
    constexpr std::uint64_t kFar = 0x40000000;  // far past the pack's image
    struct Case {
        const char* what;
        std::function<void(PackImage&)> spoil;
    };
    const Case cases[] = {
        {"dynamic section placed far away", [](PackImage& p) { p.Segment(PT_DYNAMIC)->p_vaddr = kFar; }},
        {"dynamic section without its end",
         [](PackImage& p) {
             // Every DT_NULL inside the segment becomes DT_DEBUG, so the dynamic table has no
             // terminator before the segment ends.
             for (std::uint64_t at = p.Segment(PT_DYNAMIC)->p_offset; at < p.Segment(PT_DYNAMIC)->p_offset + p.Segment(PT_DYNAMIC)->p_filesz;
                  at += sizeof(Elf64_Dyn)) {
                 if (p.At<Elf64_Dyn>(at)->d_tag == DT_NULL) p.At<Elf64_Dyn>(at)->d_tag = DT_DEBUG;
             }
         }},
        {"dynamic section overwritten with bytes",
         [](PackImage& p) { std::memset(p.bytes().data() + p.Segment(PT_DYNAMIC)->p_offset, 0x41, p.Segment(PT_DYNAMIC)->p_filesz); }},
        {"string table far away", [](PackImage& p) { p.Dynamic(DT_STRTAB)->d_un.d_ptr = kFar; }},
        {"string table longer than the file", [](PackImage& p) { p.Dynamic(DT_STRSZ)->d_un.d_val = kFar; }},
        {"needed library's name past the strings", [](PackImage& p) { p.Dynamic(DT_NEEDED)->d_un.d_val = 0x7FFFFFFF; }},
        {"symbol table far away", [](PackImage& p) { p.Dynamic(DT_SYMTAB)->d_un.d_ptr = kFar; }},
        {"hash table far away", [](PackImage& p) { p.Dynamic(DT_GNU_HASH)->d_un.d_ptr = kFar; }},
        {"hash table with a huge bucket count", [](PackImage& p) { *p.At<std::uint32_t>(p.Offset(p.Dynamic(DT_GNU_HASH)->d_un.d_ptr)) = 0x7FFFFFFF; }},
        {"relocations far away", [](PackImage& p) { p.Dynamic(DT_RELA)->d_un.d_ptr = kFar; }},
        {"relocation table longer than the file", [](PackImage& p) { p.Dynamic(DT_RELASZ)->d_un.d_val = kFar * sizeof(Elf64_Rela); }},
        {"a relocation writes far away", [](PackImage& p) { p.Relocation(DT_RELA, R_X86_64_RELATIVE)->r_offset = kFar; }},
        {"a relocation writes into the code", [](PackImage& p) { p.Relocation(DT_RELA, R_X86_64_RELATIVE)->r_offset = p.Header()->e_entry & ~7ull; }},
        {"a relocation names a symbol past the table",
         [](PackImage& p) { p.Relocation(DT_JMPREL, R_X86_64_JUMP_SLOT)->r_info = ELF64_R_INFO(0xFFFFFF, R_X86_64_JUMP_SLOT); }},
        {"a constructor points into data",
         [](PackImage& p) {
             // Finds the RELA relocation that fills the first constructor slot and makes its
             // addend the slot's own address, so the constructor pointer would point at data
             // rather than code.
             const std::uint64_t slot = p.Dynamic(DT_INIT_ARRAY)->d_un.d_ptr;
             for (std::uint64_t at = p.Offset(p.Dynamic(DT_RELA)->d_un.d_ptr);; at += sizeof(Elf64_Rela)) {
                 auto* r = p.At<Elf64_Rela>(at);
                 if (r->r_offset != slot) continue;
                 r->r_addend = static_cast<std::int64_t>(slot);
                 return;
             }
         }},
        {"the entry point outside the code", [](PackImage& p) { p.Symbol("DllRegisterServer")->st_value = kFar; }},
        {"a loaded segment larger than memory", [](PackImage& p) { p.Segment(PT_LOAD)->p_memsz = std::uint64_t{1} << 46; }},
        {"segments out of order", [](PackImage& p) { p.Segment(PT_LOAD)->p_vaddr = kFar; }},
        {"program headers moved into the code", [](PackImage& p) { p.Header()->e_phoff = p.Offset(p.Header()->e_entry); }},
        {"program header size wrong", [](PackImage& p) { p.Header()->e_phentsize = 40; }},
        {"version needs far away", [](PackImage& p) { p.Dynamic(DT_VERNEED)->d_un.d_ptr = kFar; }},
        {"version needs with a huge count", [](PackImage& p) { p.Dynamic(DT_VERNEEDNUM)->d_un.d_val = 1000; }},
    };
    // The sound bytes are read once, and each case spoils a fresh PackImage copy, so no spoil
    // carries over into the next case.
    const std::string sound = ReadBytes(pack);
    WriteBytes(registry, "# untouched\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackImage image(sound);
        c.spoil(image);
        // The same name for every case, so the expected message names "spoilt.so" each time.
        const fs::path spoilt = app / "spoilt.so";
        WriteBytes(spoilt, image.bytes());
        // Both registering ("") and unregistering ("-u ") must refuse each spoilt file as damaged.
        for (const char* option : {"", "-u "}) {
            const ToolRun run = Regsvr(option + Quoted(spoilt), registry);
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find("spoilt.so 已损坏"), std::string::npos) << run.output;
        }
    }
    // No refused run may have touched the registry.
    EXPECT_EQ(ReadBytes(registry), "# untouched\n");
    // The unspoilt pack still registers, so the refusals above came from the spoils and not from
    // the folder or registry.
    EXPECT_EQ(Regsvr(Quoted(pack), registry).status, 0) << "the sound pack still registers";
}

TEST_F(RegsvrTool, AnUnwritableOrDamagedRegistryFailsClearly) {
    WriteBytes(app / "blocker", "a file where the registry's folder should be");
    // A path through a regular file, so the registry's folder can be neither made nor written.
    const fs::path blocked = app / "blocker/registry";
    ToolRun run = Regsvr(Quoted(pack), blocked);
    EXPECT_EQ(run.status, 1);
    // The message gives the canonical pack path, the failing DllRegisterServer call and the
    // registry path.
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
    // Each run sets FIXTURE_SERVER_NUMBER to its index i, and afterwards the registry must hold
    // Fixture.1 to Fixture.20, one class each.
    const fs::path server = testing::FixtureFile("numbered.so");
    for (int round = 0; round < 3; ++round) {
        // Each round starts without a registry, so the count below comes from this round's runs
        // alone.
        fs::remove(registry);
        // All twenty runs start in the background at once; waiting on each saved pid separately
        // gives each run's own status, and the shell exits 1 if any run failed.
        const std::string command = "cd / && export KIWARO_REGISTRY='" + registry.string() +
                                    "'; pids=''; for i in $(seq 1 " + std::to_string(kRuns) +
                                    "); do FIXTURE_SERVER_NUMBER=$i '" + testing::RegsvrFile().string() + "' " +
                                    Quoted(server) + " >/dev/null & pids=\"$pids $!\"; done; failed=0; " +
                                    "for p in $pids; do wait $p || failed=1; done; exit $failed";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run failed in round " << round;
        const Registry r = Registry::Read(registry);
        // Exactly kRuns prog ids, so both a lost registration and an extra one fail.
        ASSERT_EQ(r.ProgIds().size(), std::size_t{kRuns}) << "round " << round << ":\n" << ReadBytes(registry);
        for (int i = 1; i <= kRuns; ++i) {
            const auto id = r.ClassOfProgId("Fixture." + std::to_string(i));
            ASSERT_TRUE(id) << "Fixture." << i << " lost in round " << round;
            ASSERT_NE(r.FindClass(*id), nullptr);
        }
    }
    // Nothing is left behind but the registry and its lock.
    std::vector<std::string> names;
    // After three rounds the folder may hold only the pack copy, the registry and its lock file.
    for (const auto& entry : fs::directory_iterator(app.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"QMT03.so", "registry", "registry.lock"}));
}

TEST_F(RegsvrTool, UsageErrors) {
    // No arguments and an unknown option are both usage errors with status 2, and neither creates
    // the registry.
    EXPECT_EQ(Regsvr("", registry).status, 2);
    EXPECT_EQ(Regsvr("-x " + Quoted(pack), registry).status, 2);
    EXPECT_FALSE(fs::exists(registry));
}

}  // namespace
}  // namespace kiwaro::com
