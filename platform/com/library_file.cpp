#include "platform/com/version_note.h"

#include <elf.h>

#include <cstdint>
#include <cstring>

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

SelfRegisterMark FindSelfRegisterMark(std::string_view bytes) {
    Elf64_Ehdr header{};
    if (!ReadAt(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        return SelfRegisterMark::kNotALibrary;
    }
    if (header.e_type != ET_DYN) return SelfRegisterMark::kNotALibrary;
    if (header.e_phentsize != sizeof(Elf64_Phdr)) return SelfRegisterMark::kDamaged;
    bool anyVersionNote = false;
    for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!ReadAt(bytes, header.e_phoff + i * sizeof(Elf64_Phdr), segment)) return SelfRegisterMark::kDamaged;
        if (segment.p_type != PT_NOTE) continue;
        if (segment.p_offset > bytes.size() || bytes.size() - segment.p_offset < segment.p_filesz) {
            return SelfRegisterMark::kDamaged;
        }
        const std::string_view notes = bytes.substr(segment.p_offset, segment.p_filesz);
        const std::uint64_t align = segment.p_align == 8 ? 8 : 4;
        std::uint64_t at = 0;
        while (at + sizeof(Elf64_Nhdr) <= notes.size()) {
            Elf64_Nhdr note{};
            ReadAt(notes, at, note);
            const std::uint64_t nameAt = at + sizeof(Elf64_Nhdr);
            const std::uint64_t textAt = nameAt + Align(note.n_namesz, align);
            const std::uint64_t next = textAt + Align(note.n_descsz, align);
            if (next > notes.size()) return SelfRegisterMark::kDamaged;
            if (notes.substr(nameAt, note.n_namesz) == kOwner && note.n_type == kVersionNoteType) {
                anyVersionNote = true;
                if (TextHasMarker(notes.substr(textAt, note.n_descsz))) return SelfRegisterMark::kPresent;
            }
            at = next;
        }
    }
    return anyVersionNote ? SelfRegisterMark::kNotMarked : SelfRegisterMark::kNoVersionNote;
}

}  // namespace kiwaro::com
