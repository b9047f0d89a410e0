/*
 * Finds the test movie packs and their per-grade manifests, turns a manifest into a map from movie
 * id to file, and installs pack libraries into a temporary app folder. A PackSet holds a name, a
 * folder and six manifests indexed by grade minus one. PackSets always gives the sample set and
 * adds the real set only when six real manifests are configured. InstalledPacks points
 * KIWARO_REGISTRY at a registry inside its own folder, then registers each copied pack there.
 */
#include "tests/packs/pack_folder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "platform/com/library.h"

namespace fs = std::filesystem;

namespace kiwaro::testing {

std::map<int, fs::path> PackSet::Movies(int grade) const {
    // Grade 1 maps to index 0. A grade outside the manifest count makes at() throw.
    const fs::path& manifest = manifests.at(static_cast<std::size_t>(grade - 1));
    std::ifstream in(manifest);
    std::map<int, fs::path> movies;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string type, file;
        int id = 0;
        if (line.starts_with("#") || !(fields >> type >> id >> file) || type != "CUSTOM") continue;
        movies[id] = fs::path(file).is_absolute() ? fs::path(file) : manifest.parent_path() / file;
    }
    return movies;
}

std::optional<std::string> PackSet::Movie(int grade, int id) const {
    const std::map<int, fs::path> movies = Movies(grade);
    const auto it = movies.find(id);
    if (it == movies.end()) return std::nullopt;
    return ReadBytes(it->second);
}

std::vector<PackSet> PackSets() {
    std::vector<PackSet> sets{SamplePacks()};
    std::stringstream real(KIWARO_REAL_MANIFESTS);
    PackSet set{"real", KIWARO_REAL_PACKS, {}};
    for (std::string m; std::getline(real, m, '|');) set.manifests.emplace_back(m);
    // An empty or partial KIWARO_REAL_MANIFESTS, anything but exactly six '|'-separated paths,
    // leaves only the sample set.
    if (set.manifests.size() == 6) sets.push_back(set);
    return sets;
}

const PackSet& SamplePacks() {
    // Built once: movies_1.manifest to movies_6.manifest in the sample folder.
    static const PackSet sample = [] {
        PackSet set{"sample", KIWARO_SAMPLE_PACKS, {}};
        for (int n = 1; n <= 6; ++n) set.manifests.push_back(set.folder / ("movies_" + std::to_string(n) + ".manifest"));
        return set;
    }();
    return sample;
}

fs::path FixtureFile(const std::string& name) { return fs::path(KIWARO_FIXTURES) / name; }
fs::path RegsvrFile() { return KIWARO_REGSVR; }

InstalledPacks::InstalledPacks(const PackSet& set, std::vector<int> grades)
    : env_("KIWARO_REGISTRY", (app_ / "registry").string()) {
    for (int n : grades) {
        const std::string name = "QMT0" + std::to_string(n) + ".so";
        // A hard link where it can (the real packs are large), a copy otherwise.
        std::error_code ec;
        // If the link fails (for example across file systems), copy_file without an error code
        // throws on its own failure.
        fs::create_hard_link(set.folder / name, app_ / name, ec);
        if (ec) fs::copy_file(set.folder / name, app_ / name);
        com::RegisterServerFile(app_ / name, false);
    }
}

fs::path InstalledPacks::pack(int grade) const { return app_ / ("QMT0" + std::to_string(grade) + ".so"); }

}  // namespace kiwaro::testing
