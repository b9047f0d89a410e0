#pragma once
// A fresh application folder for one test: a temporary folder with "config" and the six
// default lists, made the program's application folder; removed again at the end.
#include <filesystem>
#include <optional>
#include <string>

namespace kiwaro::testing {

class TempAppFolder {
public:
    explicit TempAppFolder(bool withConfig = true);
    ~TempAppFolder();
    TempAppFolder(const TempAppFolder&) = delete;
    TempAppFolder& operator=(const TempAppFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The repository's source folder (for committed fixtures such as config/qmt01.ini).
std::filesystem::path SourceDir();
std::filesystem::path BuildDir();

std::string ReadBytes(const std::filesystem::path& file);
// The bytes of the test program's own resource (type, id); empty when it has none.
std::string ResourceBytes(const char* type, int id);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);

// Sets an environment variable (or, with no value, unsets it) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace kiwaro::testing
