// Build tool: smfwrite <tune file> <out.mid> writes a tune as a Standard MIDI File.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "content/tunes/notation.h"
#include "content/tunes/smf.h"

// Exit codes: 2 for wrong usage, 1 for an unreadable input, a notation error or a write failure,
// and 0 on success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: smfwrite <tune file> <out.mid>\n";
        return 2;
    }
    const std::filesystem::path in = argv[1];
    const std::filesystem::path out = argv[2];
    std::ifstream file(in, std::ios::binary);
    if (!file) {
        std::cerr << in.string() << ": cannot be read\n";
        return 1;
    }
    std::ostringstream text;
    // The whole file is read into memory before ReadTune parses it.
    text << file.rdbuf();
    try {
        // A NotationError from ReadTune is caught below and printed after the input path.
        const auto bytes = kiwaro::tunes::WriteSmf(kiwaro::tunes::ReadTune(text.str()));
        // Written aside and renamed, so a failed run never leaves half a file behind.
        const auto temporary = std::filesystem::path(out.string() + ".tmp");
        {
            std::ofstream mid(temporary, std::ios::binary | std::ios::trunc);
            mid.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // A failed write shows up as a failed flush. The stream is closed at the end of this
            // scope, before the rename.
            if (!mid.flush()) {
                std::cerr << temporary.string() << ": cannot be written\n";
                return 1;
            }
        }
        // Replaces out if it exists. On failure this throws filesystem_error, which is caught
        // below.
        std::filesystem::rename(temporary, out);
    } catch (const kiwaro::tunes::NotationError& e) {
        std::cerr << in.string() << ": " << e.what() << '\n';
        return 1;
    } catch (const std::filesystem::filesystem_error& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
