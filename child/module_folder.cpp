/*
 * Finds the program's folder and the folder of the module that holds this code, with an override
 * for tests. ApplicationFolder uses the override first, then the /proc/self/exe link, then the
 * working directory. ModuleFolder asks dladdr which file holds ModuleFolder itself, and falls back
 * to ApplicationFolder unless that file is an absolute .so path.
 */
#include <dlfcn.h>

#include <optional>
#include <system_error>

#include "child/child.h"

namespace fs = std::filesystem;

namespace kiwaro::child {
namespace {
std::optional<fs::path>& Override() {
    // The override is kept in a function-local static, so it exists before its first use whatever
    // the order of static initialisation.
    static std::optional<fs::path> folder;
    return folder;
}

fs::path WithoutTrailingSeparator(fs::path p) {
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}
}  // namespace

fs::path ApplicationFolder() {
    if (Override()) return *Override();
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return WithoutTrailingSeparator(ec ? fs::current_path() : exe.parent_path());
}

fs::path ModuleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) != 0 && info.dli_fname != nullptr) {
        const fs::path file(info.dli_fname);
        // The main program reports the name it was started by; ask the kernel instead.
        if (file.is_absolute() && file.extension() == ".so") {
            std::error_code ec;
            const fs::path real = fs::canonical(file, ec);
            return WithoutTrailingSeparator((ec ? file : real).parent_path());
        }
    }
    return ApplicationFolder();
}

void OverrideApplicationFolder(const fs::path& folder) { Override() = WithoutTrailingSeparator(folder); }

}  // namespace kiwaro::child
