#pragma once
// The program's own modules: shared libraries it loads while it runs, so that what they pull in
// stays out of its start. A module is found beside the program file, or where the build made it
// (for tests and benchmarks run in the build folder), is loaded by absolute path only and stays
// loaded until the program ends, since objects made by its code may live that long.
#include <string>

namespace kiwaro::module {

struct Entry {
    void* address = nullptr;  // the entry point; null when the module could not be loaded
    std::string error;        // why, when it could not
};

// The entry point `symbol` of the module file `name`. A file found but refused by the loader is
// not passed over for the next place: the error names it.
Entry LoadModuleEntry(const char* name, const char* built, const char* symbol);

}  // namespace kiwaro::module
