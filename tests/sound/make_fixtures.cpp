// Writes the sound fixtures into the folder named by its argument, for embedding as resources.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/sound/fixtures.h"

namespace {

void Write(const std::filesystem::path& file, const std::vector<std::byte>& bytes) {
    // Truncates any file of the same name, so a rerun replaces older fixtures.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kiwaro::testing;
    // Expects exactly one argument, the output folder; otherwise it exits with 2 and writes
    // nothing.
    if (argc != 2) return 2;
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    for (const ToneSpec& tone : kVoices) {
        // Names each file type_id.wav, so kVoiceA becomes MAIN_101.wav.
        Write(dir / (std::string(tone.type) + "_" + std::to_string(tone.id) + ".wav"), WaveImage(tone));
    }
    Write(dir / "MID_101.mid", ShortTune());
    Write(dir / "MID_102.mid", LongTune());
    return 0;
}
