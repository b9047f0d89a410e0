#include "platform/module/module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace kiwaro::module {

Entry LoadModuleEntry(const char* name, const char* built, const char* symbol) {
    std::error_code ec;
    std::vector<std::filesystem::path> places;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) places.push_back(program.parent_path() / name);
    if (built != nullptr && *built != '\0') places.emplace_back(built);
    for (const std::filesystem::path& file : places) {
        if (file.is_relative() || !std::filesystem::exists(file, ec)) continue;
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
    return {nullptr, std::string(name) + " is missing from " + (places.empty() ? std::string("the program's folder") : places.front().parent_path().string())};
}

}  // namespace kiwaro::module
