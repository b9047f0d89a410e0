/*
 * Resolves an entry symbol from a shared library in the program's own folder, returning its
 * address or a message naming what failed. The one-argument form finds that folder through
 * /proc/self/exe and delegates to the folder form. The folder form checks that the path is
 * absolute, exists and is a regular file before calling dlopen and dlsym.
 */
#include "platform/module/module.h"

#include <dlfcn.h>

#include <system_error>

namespace kiwaro::module {

Entry LoadModuleEntry(const char* name, const char* symbol) {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {nullptr, std::string(name) + " cannot be found: the program's folder is unknown"};
    return LoadModuleEntry(program.parent_path(), name, symbol);
}

Entry LoadModuleEntry(const std::filesystem::path& folder, const char* name, const char* symbol) {
    const std::filesystem::path file = folder / name;
    if (file.is_relative()) return {nullptr, file.string() + " is not an absolute path"};
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return {nullptr, std::string(name) + " is missing from " + folder.string(), true};
    if (!std::filesystem::is_regular_file(file, ec)) return {nullptr, file.string() + " is not a file"};
    void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = ::dlerror();
        return {nullptr, why != nullptr ? std::string(why) : file.string() + " does not load"};
    }
    if (void* entry = ::dlsym(module, symbol)) return {entry, {}};
    ::dlclose(module);
    return {nullptr, file.string() + " has no entry " + symbol};
}

}  // namespace kiwaro::module
