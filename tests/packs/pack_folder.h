#pragma once
// Packs installed for a test: copies of the six packs in a folder of their own (a pack writes
// "temp.swf" beside itself), registered in a registry file of their own.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_app_folder.h"

namespace kiwaro::testing {

// Built packs of one kind: the real ones, or the ones holding small sample movies.
struct PackSet {
    std::string name;
    std::filesystem::path folder;
    std::vector<std::filesystem::path> manifests;  // grade 1 to 6

    // The movie files of the grade's pack by id, from its manifest.
    std::map<int, std::filesystem::path> Movies(int grade) const;
    // The bytes of the pack's movie (from its manifest); nothing when the pack has no such movie.
    std::optional<std::string> Movie(int grade, int id) const;
};

inline void PrintTo(const PackSet& set, std::ostream* out) { *out << set.name << " packs"; }

// The sample packs always; the real packs too when they were built with movies.
std::vector<PackSet> PackSets();
const PackSet& SamplePacks();

std::filesystem::path FixtureFile(const std::string& name);
std::filesystem::path RegsvrFile();

class InstalledPacks {
public:
    // Copies the packs of the set and registers them in `folder`/registry (KIWARO_REGISTRY is
    // pointed there while the object lives).
    explicit InstalledPacks(const PackSet& set, std::vector<int> grades = {1, 2, 3, 4, 5, 6});
    const std::filesystem::path& folder() const { return app_.path(); }
    std::filesystem::path registry() const { return app_ / "registry"; }
    std::filesystem::path pack(int grade) const;
    std::filesystem::path movieFile() const { return app_ / "temp.swf"; }

private:
    TempAppFolder app_{false};
    ScopedEnv env_;
};

}  // namespace kiwaro::testing
