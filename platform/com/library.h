#pragma once
// Server libraries on disk: loading one by its absolute path, and (un)registering one.
#include <filesystem>
#include <string>

namespace kiwaro::com {

// A loaded library, unloaded on destruction. Only absolute paths are loaded, so neither the
// library search path nor the current folder can choose the file.
class Library {
public:
    // Throws Error: a path that is not absolute, a missing file, a file that does not load.
    explicit Library(const std::filesystem::path& file);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // An exported entry point; Error naming the library when it has none.
    void* EntryPoint(const char* name) const;
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    void* handle_;
};

// Checks the self-registration marker, loads the library and calls its DllRegisterServer (or
// DllUnregisterServer). Throws Error with a description that names the file and what failed.
void RegisterServerFile(const std::filesystem::path& file, bool unregister);

}  // namespace kiwaro::com
