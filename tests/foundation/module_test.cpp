// Finding and loading the program's own modules: the entry of one that loads from the folder
// asked, and for one that does not, an error that says why, never another file in its place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/module/module.h"
#include "tests/support/temp_app_folder.h"

namespace kiwaro {
namespace {

TEST(ProgramModules, EntryOfALoadableModuleOrTheReasonItIsMissing) {
    testing::TempAppFolder folder;
    const std::filesystem::path built(KIWARO_TEST_MODULE_A);
    std::filesystem::copy_file(built, folder / "good.so");
    testing::WriteBytes(folder / "damaged.so", "not a library at all");
    std::filesystem::create_directory(folder / "folder.so");
    struct Case {
        const char* name;
        const char* symbol;
        const char* errorHolds;  // nullptr: the entry is found
    };
    for (const Case& c : {Case{"good.so", "ModuleAResource", nullptr},
                          Case{"good.so", "NoSuchEntry", "NoSuchEntry"},
                          Case{"damaged.so", "ModuleAResource", "damaged.so"},
                          Case{"folder.so", "ModuleAResource", "folder.so"},
                          Case{"missing.so", "ModuleAResource", "missing.so is missing from"}}) {
        const module::Entry entry = module::LoadModuleEntry(folder.path(), c.name, c.symbol);
        if (c.errorHolds == nullptr) {
            EXPECT_NE(entry.address, nullptr) << c.name << ": " << entry.error;
            EXPECT_EQ(entry.error, "") << c.name;
        } else {
            EXPECT_EQ(entry.address, nullptr) << c.name;
            EXPECT_NE(entry.error.find(c.errorHolds), std::string::npos) << c.name << ": " << entry.error;
        }
    }
    EXPECT_EQ(module::LoadModuleEntry("relative", "good.so", "ModuleAResource").address, nullptr);
}

// The program's own folder only: a module the build made elsewhere is never taken instead.
TEST(ProgramModules, OnlyFromTheProgramsFolder) {
    const std::filesystem::path built(KIWARO_TEST_MODULE_A);
    EXPECT_NE(module::LoadModuleEntry(built.filename().c_str(), "ModuleAResource").address, nullptr)
        << "the test module is built beside this test program";
    const module::Entry elsewhere = module::LoadModuleEntry("kiwaro-no-such-module.so", "ModuleAResource");
    EXPECT_EQ(elsewhere.address, nullptr);
    EXPECT_NE(elsewhere.error.find("kiwaro-no-such-module.so is missing from"), std::string::npos) << elsewhere.error;
}

}  // namespace
}  // namespace kiwaro
