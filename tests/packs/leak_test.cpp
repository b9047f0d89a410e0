#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

#include "platform/com/automation.h"
#include "tests/packs/pack_folder.h"

namespace fs = std::filesystem;

namespace kiwaro::com {
namespace {

long OpenDescriptors() {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string key; status >> key;) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return -1;
}

// One selection's pack side, as the lesson window does it.
void SelectionRound(const fs::path& movieFile) {
    Object object = CreateObject("QMT01.hz1");
    CallByName(object, "SaveShz01", {TextArgument("101")});
    ASSERT_FALSE(testing::ReadBytes(movieFile).empty());
    fs::remove(movieFile);
    object.Release();
}

TEST(ObjectLayer, ThousandsOfRoundsHoldNoFilesAndNoGrowingMemory) {
    testing::InstalledPacks packs(testing::SamplePacks(), {1});
    // Warm up: the first rounds fill caches of the loader and the allocator.
    for (int i = 0; i < 300; ++i) SelectionRound(packs.movieFile());
    const long descriptors = OpenDescriptors();
    const long memory = ResidentKilobytes();
    for (int i = 0; i < 3000; ++i) {
        SelectionRound(packs.movieFile());
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    // Under valgrind the resident size says nothing (it keeps the code of every unloaded library);
    // its own leak report is the check there.
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && std::string_view(preload).find("vgpreload") != std::string_view::npos) return;
    // A leak of even a few dozen bytes a round would show as hundreds of kilobytes here.
    EXPECT_LT(ResidentKilobytes() - memory, 256) << "from " << memory << " kB";
}

}  // namespace
}  // namespace kiwaro::com
