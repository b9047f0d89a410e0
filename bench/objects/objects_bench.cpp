// Prints how long one selection's pack side takes, and the same with the file write alone.
// Usage: bench_objects [rounds]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child/child.h"
#include "platform/com/automation.h"
#include "platform/com/library.h"
#include "platform/failure/failure.h"

namespace fs = std::filesystem;
using namespace kiwaro;

namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Figures {
    double median, p10, p90;
};

template <class Round>
Figures Measure(int rounds, Round round) {
    // Untimed warm-up of a tenth of the rounds (300 for 3000) before the timed ones.
    for (int i = 0; i < rounds / 10; ++i) round();  // warm-up
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        round();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    // Index q*(n-1), truncated. For 3000 rounds the median is index 1499, p10 index 299 and p90
    // index 2699.
    const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
    return {at(0.5), at(0.1), at(0.9)};
}

void Print(const char* what, const Figures& f) {
    std::printf("%-44s median %8.1f us   p10 %8.1f us   p90 %8.1f us\n", what, f.median, f.p10, f.p90);
}

}  // namespace

int main(int argc, char** argv) {
    // At least 10 rounds, so the warm-up runs at least once.
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 3000;
    std::string pattern = (fs::temp_directory_path() / "kiwaro-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path folder = pattern;
    const fs::path pack = folder / "QMT01.so";
    const fs::path movie = folder / "temp.swf";
    fs::copy_file(KIWARO_BENCH_PACK, pack);
    ::setenv("KIWARO_REGISTRY", (folder / "registry").c_str(), 1);
    int status = 0;
    try {
        com::RegisterServerFile(pack, false);
        std::size_t bytes = 0;
        // bytes keeps the size of the last round's file.
        const Figures full = Measure(rounds, [&] {
            com::Object object = com::CreateObject("QMT01.hz1");
            com::CallByName(object, "SaveShz01", {com::TextArgument("101")});
            // Both measures read and delete the file in each round. Only the create, call and
            // release differ between them.
            bytes = ReadAll(movie).size();
            fs::remove(movie);
            object.Release();
        });
        const Figures alone = Measure(rounds, [&] {
            // As the pack writes it: a scratch file, not waited onto the disk.
            child::WriteResourceToFile(101, "CUSTOM", movie, text::Durability::kScratch);
            ReadAll(movie);
            fs::remove(movie);
        });
        std::printf("movie 101 of grade 1: %zu bytes, %d rounds each\n", bytes, rounds);
        Print("create, call, read, delete, release", full);
        Print("write alone, read, delete", alone);
        // A ratio of medians. For example, 300 us against 100 us prints 3.00x.
        std::printf("object layer overhead: %.2fx the write alone (medians)\n", full.median / alone.median);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_objects: %s\n", e.what());
        // Any exception ends with status 1, and the folder is still removed below.
        status = 1;
    }
    fs::remove_all(folder);
    return status;
}
