// Finding and loading the program's own modules: the entry of one that loads, and for one that
// does not, an error that says why, never another file in its place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/module/module.h"
#include "tests/support/temp_app_folder.h"

namespace kiwaro {
namespace {

TEST(ProgramModules, EntryOfALoadableModuleOrTheReasonItIsMissing) {
    testing::TempAppFolder folder;
    testing::WriteBytes(folder / "damaged.so", "not a library at all");
    std::filesystem::create_directory(folder / "folder.so");
    const std::string damaged = (folder / "damaged.so").string();
    const std::string notAFile = (folder / "folder.so").string();
    struct Case {
        const char* what;
        std::string built;
        const char* symbol;
        const char* errorHolds;  // nullptr: the entry is found
    };
    for (const Case& c : {Case{"built module", KIWARO_TEST_MODULE_A, "ModuleAResource", nullptr},
                          Case{"no such entry", KIWARO_TEST_MODULE_A, "NoSuchEntry", "NoSuchEntry"},
                          Case{"damaged file", damaged, "ModuleAResource", "damaged.so"},
                          Case{"a folder", notAFile, "ModuleAResource", "folder.so"},
                          Case{"nowhere", "", "ModuleAResource", "kiwaro-no-such-module.so"},
                          Case{"relative place", "module_a.so", "ModuleAResource", "kiwaro-no-such-module.so"}}) {
        const module::Entry entry = module::LoadModuleEntry("kiwaro-no-such-module.so", c.built.c_str(), c.symbol);
        if (c.errorHolds == nullptr) {
            EXPECT_NE(entry.address, nullptr) << c.what << ": " << entry.error;
            EXPECT_EQ(entry.error, "") << c.what;
        } else {
            EXPECT_EQ(entry.address, nullptr) << c.what;
            EXPECT_NE(entry.error.find(c.errorHolds), std::string::npos) << c.what << ": " << entry.error;
        }
    }
}

}  // namespace
}  // namespace kiwaro
