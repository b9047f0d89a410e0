/*
 * Checks that resource lookup by type and number reaches only the table linked into the calling
 * module. It covers the test binary's own entry, an entry in a separately loaded module read
 * through that module's exported function, and misses on a wrong number, a type differing only in
 * case, or another type.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/resources/resources.h"

namespace {

std::string AsText(std::span<const std::byte> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(Resources, EachModuleSeesOnlyItsOwnTable) {
    const auto own = kiwaro::resources::Find("CUSTOM", 101);
    ASSERT_TRUE(own);
    EXPECT_EQ(AsText(*own), "beta");

    const char* path = KIWARO_TEST_MODULE_A;
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using Reader = std::size_t (*)(const char**);
    auto read = reinterpret_cast<Reader>(dlsym(module, "ModuleAResource"));
    ASSERT_NE(read, nullptr);
    const char* data = nullptr;
    // The exported reader passes the data pointer back through its argument and returns the
    // length, so the bytes are compared as a counted string, not a terminated one.
    const std::size_t size = read(&data);
    EXPECT_EQ(std::string(data, size), "alpha-blob");
    // Loading the other module changes nothing for this one.
    EXPECT_EQ(AsText(*kiwaro::resources::Find("CUSTOM", 101)), "beta");
    dlclose(module);
}

TEST(Resources, LookupIsByExactTypeAndNumber) {
    EXPECT_FALSE(kiwaro::resources::Find("CUSTOM", 102));
    EXPECT_FALSE(kiwaro::resources::Find("custom", 101));
    EXPECT_FALSE(kiwaro::resources::Find("MID", 101));
    EXPECT_EQ(kiwaro::resources::Find("CUSTOM", 126)->size(), 2790u);
}

}  // namespace
