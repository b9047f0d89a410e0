#pragma once
// The program's own modules: shared libraries it loads while it runs, so that what they pull in
// stays out of its start. A module is taken from the program file's folder and nowhere else (a
// place outside it, such as the folder the build made it in, may be one any user can create),
// is loaded by absolute path only and stays loaded until the program ends, since objects made by
// its code may live that long.
#include <filesystem>
#include <string>

namespace kiwaro::module {

struct Entry {
    void* address = nullptr;  // the entry point; null when the module could not be loaded
    std::string error;        // why, when it could not
    bool missing = false;     // the folder has no such file
};

// The entry point `symbol` of the module file `name` in the program file's folder.
Entry LoadModuleEntry(const char* name, const char* symbol);

// The same from `folder`, which must be absolute. A missing file, one that is not a file, one
// the loader refuses and one without the entry each give an error that names the file.
Entry LoadModuleEntry(const std::filesystem::path& folder, const char* name, const char* symbol);

}  // namespace kiwaro::module
