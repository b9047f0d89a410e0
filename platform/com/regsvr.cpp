// regsvr: registers in-process server libraries in the object registry, or with -u removes them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/library.h"
#include "platform/com/registry.h"
#include "platform/com/result.h"
#include "platform/text/regular_file.h"

namespace fs = std::filesystem;
using namespace kiwaro::com;

namespace {

// Prints to stderr and returns 2 for a usage mistake; -h prints the same text but exits with 0.
int Usage() {
    std::fprintf(stderr,
                 "usage: regsvr [-u] LIBRARY...\n"
                 "Registers each server library in the object registry (-u: unregisters it).\n"
                 "The registry is $KIWARO_REGISTRY, or kiwaro/registry in the user's configuration folder.\n");
    return 2;
}

// The ProgIDs whose class the library serves, as the registry now holds them.
std::string ProgIdsServedBy(const fs::path& file) {
    // Reads the registry afresh on each call, so the call before unregistering reports what is
    // about to go. The path comparison is exact, so only a stored server path spelled the same as
    // file matches.
    const Registry registry = Registry::Read(Registry::Location());
    std::string names;
    for (const auto& [progId, classId] : registry.ProgIds()) {
        const ClassEntry* entry = registry.FindClass(classId);
        if (entry && entry->server == file) names += (names.empty() ? "" : ", ") + progId;
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    kiwaro::text::IgnoreFileSizeSignal();
    bool unregister = false;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0) {
            unregister = true;
        } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            Usage();
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "regsvr: unknown option %s\n", argv[i]);
            return Usage();
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.empty()) return Usage();

    // Each library is tried even after an earlier one fails; the exit status is 1 if any of them
    // failed.
    int status = 0;
    for (const fs::path& given : files) {
        // The one place a relative name is accepted: the user's own argument, made absolute here.
        std::error_code ec;
        // weakly_canonical resolves symbolic links in the part of the path that exists. If it
        // fails, the plain absolute path, lexically normalized, is used instead.
        fs::path file = fs::weakly_canonical(fs::absolute(given), ec);
        if (ec) file = fs::absolute(given).lexically_normal();
        try {
            const std::string before = unregister ? ProgIdsServedBy(file) : "";
            RegisterServerFile(file, unregister);
            const std::string registry = Registry::Location().string();
            if (unregister) {
                std::printf("regsvr: unregistered %s%s from %s\n", file.c_str(),
                            before.empty() ? " (it was not registered)" : (" (" + before + ")").c_str(), registry.c_str());
            } else {
                std::printf("regsvr: registered %s as %s in %s\n", file.c_str(), ProgIdsServedBy(file).c_str(),
                            registry.c_str());
            }
        } catch (const Error& e) {
            std::fprintf(stderr, "regsvr: %s\n", e.what());
            status = 1;
        } catch (const std::exception& e) {
            // Error messages already name the file, but other exceptions do not, so the file is
            // added here.
            std::fprintf(stderr, "regsvr: %s: %s\n", file.c_str(), e.what());
            status = 1;
        }
    }
    return status;
}
