#include "tests/support/temp_app_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "child/child.h"
#include "platform/resources/resources.h"

namespace fs = std::filesystem;

namespace kiwaro::testing {

fs::path SourceDir() {
    const char* dir = std::getenv("KIWARO_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path(KIWARO_DEFAULT_SOURCE_DIR);
}

fs::path BuildDir() {
    const char* dir = std::getenv("KIWARO_BUILD_DIR");
    return dir ? fs::path(dir) : fs::path(KIWARO_DEFAULT_BUILD_DIR);
}

TempAppFolder::TempAppFolder(bool withConfig) {
    std::string pattern = (fs::temp_directory_path() / "kiwaro-app-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (withConfig) {
        fs::create_directory(path_ / "config");
        for (int n = 1; n <= 6; ++n) {
            const std::string name = "qmt0" + std::to_string(n) + ".ini";
            fs::copy_file(SourceDir() / "config" / name, path_ / "config" / name);
        }
    }
    child::OverrideApplicationFolder(path_);
}

TempAppFolder::~TempAppFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ResourceBytes(const char* type, int id) {
    const auto blob = resources::Find(type, id);
    return blob ? std::string(reinterpret_cast<const char*>(blob->data()), blob->size()) : std::string();
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

}  // namespace kiwaro::testing
