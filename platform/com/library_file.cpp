#include "platform/com/library_file.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kiwaro::com {
namespace {

constexpr std::string_view kOwner("Kiwaro\0", 7);
constexpr std::uint32_t kVersionNoteType = 1;
constexpr std::string_view kMarker = "OLESelfRegister";

template <class T>
bool ReadAt(std::string_view bytes, std::uint64_t offset, T& out) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

std::uint64_t Align(std::uint64_t n, std::uint64_t to) { return (n + to - 1) / to * to; }

bool TextHasMarker(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view entry = text.substr(start, end - start);
        if (entry.substr(0, entry.find('=')) == kMarker) return true;  // "OLESelfRegister" or "OLESelfRegister=..."
        start = end + 1;
    }
    return false;
}

}  // namespace

LibraryFile InspectLibraryFile(std::string_view bytes) {
    Elf64_Ehdr header{};
    if (!ReadAt(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        return LibraryFile::kNotALibrary;
    }
    if (header.e_type != ET_DYN) return LibraryFile::kNotALibrary;
    if (header.e_phentsize != sizeof(Elf64_Phdr)) return LibraryFile::kDamaged;
    std::vector<Elf64_Phdr> notes;
    for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!ReadAt(bytes, header.e_phoff + i * sizeof(Elf64_Phdr), segment)) return LibraryFile::kDamaged;
        if (segment.p_offset > bytes.size() || bytes.size() - segment.p_offset < segment.p_filesz) {
            return LibraryFile::kDamaged;
        }
        if (segment.p_type == PT_NOTE) notes.push_back(segment);
    }
    // Every segment is inside the file; now the version information.
    bool anyVersionNote = false;
    bool marked = false;
    for (const Elf64_Phdr& segment : notes) {
        const std::string_view text = bytes.substr(segment.p_offset, segment.p_filesz);
        const std::uint64_t align = segment.p_align == 8 ? 8 : 4;
        std::uint64_t at = 0;
        while (at + sizeof(Elf64_Nhdr) <= text.size()) {
            Elf64_Nhdr note{};
            ReadAt(text, at, note);
            const std::uint64_t nameAt = at + sizeof(Elf64_Nhdr);
            const std::uint64_t textAt = nameAt + Align(note.n_namesz, align);
            const std::uint64_t next = textAt + Align(note.n_descsz, align);
            if (next > text.size()) return LibraryFile::kDamaged;
            if (text.substr(nameAt, note.n_namesz) == kOwner && note.n_type == kVersionNoteType) {
                anyVersionNote = true;
                marked = marked || TextHasMarker(text.substr(textAt, note.n_descsz));
            }
            at = next;
        }
    }
    if (marked) return LibraryFile::kSelfRegistering;
    return anyVersionNote ? LibraryFile::kNotMarked : LibraryFile::kNoVersionNote;
}

}  // namespace kiwaro::com
