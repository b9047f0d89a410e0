/*
 * Decides from a file's bytes alone whether it is a 64-bit little-endian shared library for this
 * machine that can be handed to the loader, and whether it carries the self-registration marker.
 * InspectLibraryFile checks the ELF header and then runs ImageCheck. Its steps walk the program
 * headers, dynamic section, string table, version lists, hash tables, symbols, relocations and
 * constructor arrays, each using what earlier steps collected. Only then are the note segments
 * scanned for a version note owned by kOwner whose text holds kMarker.
 */
#include "platform/com/library_file.h"

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

namespace kiwaro::com {
namespace {

// Note names are compared over their n_namesz bytes, which include the terminating NUL, so the
// owner is kept as seven bytes with its NUL.
constexpr std::string_view kOwner("Kiwaro\0", 7);
constexpr std::uint32_t kVersionNoteType = 1;
constexpr std::string_view kMarker = "OLESelfRegister";

#if defined(__x86_64__)
// kMachine must equal the header's machine. kRelative is the relocation type whose addend alone
// gives the target address, and Array uses it for the constructor arrays.
constexpr std::uint16_t kMachine = EM_X86_64;
constexpr std::uint32_t kRelative = R_X86_64_RELATIVE;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = EM_AARCH64;
constexpr std::uint32_t kRelative = R_AARCH64_RELATIVE;
#else
#error "the library check knows no machine type for this processor"
#endif

// Far above any library: what the loader would reserve in the address space for one.
constexpr std::uint64_t kMostImageBytes = std::uint64_t{1} << 32;
// Bounds every count taken from the file, so products such as a count times an entry size cannot
// overflow 64 bits and loops stay short.
constexpr std::uint64_t kMostSymbols = 1 << 20;

template <class T>
bool ReadAt(std::string_view bytes, std::uint64_t offset, T& out) {
    // The offset is checked before the subtraction so it cannot wrap. memcpy copes with bytes not
    // aligned for T. On false, out keeps its value.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

// Rounds up to a multiple: Align(5, 4) is 8 and Align(8, 4) stays 8.
std::uint64_t Align(std::uint64_t n, std::uint64_t to) { return (n + to - 1) / to * to; }

bool IsPowerOfTwo(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Entries are NUL-separated, and the last may be unterminated. "A=1\0OLESelfRegister" matches on
// its second entry, but "OLESelfRegisterX" does not, since the part before any '=' must equal the
// marker exactly.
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

// The tables the loader follows without checking them: the program headers, the dynamic section
// and what it points to (strings, symbols, hash tables, relocations, constructor arrays). A
// pointer in them that leads outside the image, or a count that runs past its table, makes the
// loader read or write wild memory inside dlopen, which no error return can catch.
class ImageCheck {
public:
    // header_ is a reference, so header must outlive the check.
    ImageCheck(std::string_view bytes, const Elf64_Ehdr& header) : bytes_(bytes), header_(header) {}

    // The order is required. Segments fills the load list FileOffset searches, Dynamic the table
    // addresses, and Strings the view StringAt reads. Symbols sets the count Relocations checks
    // against, and Relocations the list Arrays consults. && stops at the first failure.
    bool Sound() { return Segments() && Dynamic() && Strings() && Versions() && Symbols() && Relocations() && Arrays(); }
    const std::vector<Elf64_Phdr>& notes() const { return notes_; }

private:
    bool Segments() {
        // PN_XNUM means the real count lives in a section header, which is never read here, so it
        // is refused.
        if (header_.e_ehsize != sizeof(Elf64_Ehdr) || header_.e_phentsize != sizeof(Elf64_Phdr) || header_.e_phnum == 0 ||
            header_.e_phnum >= PN_XNUM) {
            return false;
        }
        std::optional<Elf64_Phdr> dynamic;
        for (std::uint64_t i = 0; i < header_.e_phnum; ++i) {
            Elf64_Phdr segment{};
            if (!ReadAt(bytes_, header_.e_phoff + i * sizeof(Elf64_Phdr), segment)) return false;
            // Every segment's file bytes must lie in the file, so the note scan later reads them
            // without another bound.
            if (!InFile(segment.p_offset, segment.p_filesz)) return false;
            switch (segment.p_type) {
                // Equal residues of address and offset modulo the alignment let the loader map the
                // segment page by page, and the caps keep later address sums from overflowing. A
                // segment at 0x1000 after one at 0x0 with 0x1200 bytes overlaps it and is refused.
                case PT_LOAD:
                    // In ascending order, not overlapping, aligned as the loader maps them.
                    if (segment.p_filesz > segment.p_memsz || !IsPowerOfTwo(segment.p_align) ||
                        segment.p_vaddr % segment.p_align != segment.p_offset % segment.p_align ||
                        segment.p_memsz > kMostImageBytes || segment.p_vaddr > kMostImageBytes ||
                        (!loads_.empty() && segment.p_vaddr < loads_.back().p_vaddr + loads_.back().p_memsz)) {
                        return false;
                    }
                    loads_.push_back(segment);
                    break;
                case PT_DYNAMIC:
                    // Exactly one dynamic segment, non-empty and made of whole entries.
                    if (dynamic || segment.p_filesz % sizeof(Elf64_Dyn) != 0 || segment.p_filesz == 0) return false;
                    dynamic = segment;
                    break;
                case PT_TLS:
                    // A TLS alignment of 0 or 1 means no alignment.
                    if (segment.p_filesz > segment.p_memsz || (segment.p_align > 1 && !IsPowerOfTwo(segment.p_align))) {
                        return false;
                    }
                    break;
                case PT_INTERP: return false;  // a program, not a library
                case PT_NOTE: notes_.push_back(segment); break;
                default: break;
            }
        }
        if (loads_.empty() || !dynamic) return false;
        // The span from the first segment's start to the last one's end must stay within
        // kMostImageBytes.
        if (loads_.back().p_vaddr + loads_.back().p_memsz - loads_.front().p_vaddr > kMostImageBytes) return false;
        // The loader reads the dynamic section from the mapped image.
        if (FileOffset(dynamic->p_vaddr, dynamic->p_filesz) != dynamic->p_offset) return false;
        dynamicAt_ = dynamic->p_offset;
        dynamicCount_ = dynamic->p_filesz / sizeof(Elf64_Dyn);
        return true;
    }

    bool Dynamic() {
        // Values are only recorded here and checked by later steps, since a table's address may
        // come before its size or before the string table. A repeated tag keeps its last value. A
        // section without DT_NULL is refused.
        bool ended = false;
        for (std::uint64_t i = 0; i < dynamicCount_ && !ended; ++i) {
            Elf64_Dyn entry{};
            // The result needs no check: Segments proved the segment's bytes lie in the file, and
            // dynamicCount_ covers only whole entries.
            ReadAt(bytes_, dynamicAt_ + i * sizeof(Elf64_Dyn), entry);
            const std::uint64_t value = entry.d_un.d_val;
            switch (entry.d_tag) {
                case DT_NULL: ended = true; break;
                case DT_NEEDED:
                case DT_SONAME:
                case DT_RPATH:
                // Offsets into the string table, checked by Strings once its address is known.
                case DT_RUNPATH: names_.push_back(value); break;
                case DT_STRTAB: strtab_ = value; break;
                case DT_STRSZ: strsz_ = value; break;
                case DT_SYMTAB: symtab_ = value; break;
                case DT_SYMENT:
                    if (value != sizeof(Elf64_Sym)) return false;
                    break;
                case DT_HASH: hash_ = value; break;
                case DT_GNU_HASH: gnuHash_ = value; break;
                case DT_RELA: rela_ = value; break;
                case DT_RELASZ: relasz_ = value; break;
                case DT_RELAENT:
                    if (value != sizeof(Elf64_Rela)) return false;
                    break;
                case DT_JMPREL: jmprel_ = value; break;
                case DT_PLTRELSZ: pltrelsz_ = value; break;
                case DT_PLTREL:
                    if (value != DT_RELA) return false;
                    break;
                case DT_REL:
                case DT_RELR:
                case DT_TEXTREL: return false;  // never made for this machine by our tools
                case DT_INIT_ARRAY: initArray_ = value; break;
                case DT_INIT_ARRAYSZ: initArraySz_ = value; break;
                case DT_FINI_ARRAY: finiArray_ = value; break;
                case DT_FINI_ARRAYSZ: finiArraySz_ = value; break;
                case DT_PREINIT_ARRAY: return false;  // only programs have one
                case DT_INIT:
                case DT_FINI:
                    // Must point into an executable segment, as the loader calls it.
                    if (!Executable(value)) return false;
                    break;
                case DT_PLTGOT:
                    // Must be writable, since the loader fills the table it points at.
                    if (!Writable(value, sizeof(std::uint64_t))) return false;
                    break;
                case DT_VERSYM: versym_ = value; break;
                case DT_VERNEED: verneed_ = value; break;
                case DT_VERNEEDNUM: verneedNum_ = value; break;
                case DT_VERDEF: verdef_ = value; break;
                case DT_VERDEFNUM: verdefNum_ = value; break;
                default: break;
            }
        }
        // A missing DT_STRSZ leaves strsz_ at zero, which Strings refuses.
        return ended && strtab_ && symtab_ && (hash_ || gnuHash_);
    }

    bool Strings() {
        const auto at = FileOffset(*strtab_, strsz_);
        if (!at || strsz_ == 0) return false;
        strings_ = bytes_.substr(*at, strsz_);
        // Each needed name, soname and search path must start a terminated string.
        return std::all_of(names_.begin(), names_.end(), [this](std::uint64_t name) { return StringAt(name); });
    }

    // The version lists: chains of entries, each with a chain of names, linked by offsets.
    bool Versions() const {
        return VersionList<Elf64_Verneed, Elf64_Vernaux>(verneed_, verneedNum_) &&
               VersionList<Elf64_Verdef, Elf64_Verdaux>(verdef_, verdefNum_);
    }

    template <class Entry, class Aux>
    bool VersionList(std::optional<std::uint64_t> address, std::uint64_t count) const {
        // A list without an address must claim no entries, and one with an address at least one.
        if (!address) return count == 0;
        if (count == 0 || count > kMostSymbols) return false;
        std::uint64_t at = *address;
        for (std::uint64_t i = 0; i < count; ++i) {
            // Offsets are relative. The first name record is the entry's address plus vn_aux or
            // vd_aux, each later one the previous plus its next, and the next entry this one plus
            // its next. An entry at 0x400 with aux 16 puts its first name record at 0x410.
            const auto entryAt = FileOffset(at, sizeof(Entry));
            if (!entryAt) return false;
            Entry entry{};
            ReadAt(bytes_, *entryAt, entry);
            std::uint64_t auxCount = 0, auxAt = at, next = 0;
            if constexpr (std::is_same_v<Entry, Elf64_Verneed>) {
                if (!StringAt(entry.vn_file)) return false;
                auxCount = entry.vn_cnt, auxAt += entry.vn_aux, next = entry.vn_next;
            } else {
                auxCount = entry.vd_cnt, auxAt += entry.vd_aux, next = entry.vd_next;
            }
            for (std::uint64_t j = 0; j < auxCount; ++j) {
                const auto a = FileOffset(auxAt, sizeof(Aux));
                if (!a) return false;
                Aux aux{};
                ReadAt(bytes_, *a, aux);
                std::uint64_t name = 0, step = 0;
                if constexpr (std::is_same_v<Aux, Elf64_Vernaux>) {
                    name = aux.vna_name, step = aux.vna_next;
                } else {
                    name = aux.vda_name, step = aux.vda_next;
                }
                // A zero step before the last record would revisit the same record; the entry
                // check below refuses the same for entries.
                if (!StringAt(name) || (step == 0 && j + 1 < auxCount)) return false;
                auxAt += step;
            }
            if (next == 0 && i + 1 < count) return false;
            at += next;
        }
        return true;
    }

    // The offset must fall inside the table and a NUL must follow it, so every name read ends
    // inside the table.
    bool StringAt(std::uint64_t offset) const { return offset < strings_.size() && strings_.find('\0', offset) != std::string_view::npos; }

    // The number of symbols, from a hash table: the loader looks symbols up through it.
    bool Symbols() {
        // DT_HASH gives the symbol count directly as its chain count. Its two words, buckets and
        // chains, four bytes each, must all lie in the file.
        if (hash_) {
            Elf32_Word counts[2]{};  // buckets, chains
            const auto at = FileOffset(*hash_, sizeof counts);
            if (!at) return false;
            ReadAt(bytes_, *at, counts);
            if (counts[1] > kMostSymbols || counts[0] > kMostSymbols || !FileOffset(*hash_, (2ull + counts[0] + counts[1]) * 4)) return false;
            symbols_ = counts[1];
        }
        if (gnuHash_) {
            Elf32_Word head[4]{};  // buckets, first hashed symbol, bloom words, bloom shift
            const auto at = FileOffset(*gnuHash_, sizeof head);
            if (!at) return false;
            ReadAt(bytes_, *at, head);
            // The bloom words are eight bytes each on this class, their count must be a power of
            // two, and the shift must fit a 64-bit word.
            if (head[0] == 0 || head[0] > kMostSymbols || head[2] > kMostSymbols || !IsPowerOfTwo(head[2]) || head[3] >= 64) {
                return false;
            }
            const std::uint64_t bucketsAt = *gnuHash_ + sizeof head + std::uint64_t{head[2]} * 8;
            const auto buckets = FileOffset(bucketsAt, std::uint64_t{head[0]} * 4);
            if (!buckets) return false;
            // The highest symbol a bucket starts at; its chain runs on to the entry marked last.
            std::uint64_t highest = 0;
            for (std::uint64_t b = 0; b < head[0]; ++b) {
                Elf32_Word start = 0;
                ReadAt(bytes_, *buckets + b * 4, start);
                // Symbols below the first hashed one have no chain words, so no bucket may start
                // among them; zero marks an empty bucket.
                if (start != 0 && start < head[1]) return false;
                highest = std::max<std::uint64_t>(highest, start);
            }
            const std::uint64_t chainsAt = bucketsAt + std::uint64_t{head[0]} * 4;
            std::uint64_t count = head[1];
            // GNU hash stores no count, so the last chain is walked to its end mark. With the
            // first hashed symbol 5, the highest start 9 and symbol 11's word odd, count is 12. If
            // every bucket is empty, the loop is skipped and count is the first hashed index.
            for (std::uint64_t i = head[1]; highest >= head[1]; ++i) {
                Elf32_Word hash = 0;
                const auto chain = FileOffset(chainsAt + (i - head[1]) * 4, 4);
                if (!chain || i > kMostSymbols) return false;
                ReadAt(bytes_, *chain, hash);
                if (i >= highest && (hash & 1) != 0) {
                    count = i + 1;
                    break;
                }
            }
            // With both tables present, GNU hash may not count more symbols than DT_HASH; the
            // larger count is then checked.
            if (hash_ && count > symbols_) return false;
            symbols_ = std::max(symbols_, count);
        }
        // The symbol table and, when present, one two-byte version entry per symbol must lie in
        // the file.
        const auto table = FileOffset(*symtab_, symbols_ * sizeof(Elf64_Sym));
        if (!table || (versym_ && !FileOffset(*versym_, symbols_ * sizeof(Elf64_Half)))) return false;
        for (std::uint64_t i = 0; i < symbols_; ++i) {
            Elf64_Sym symbol{};
            ReadAt(bytes_, *table + i * sizeof(Elf64_Sym), symbol);
            if (!StringAt(symbol.st_name)) return false;
            // A function this library defines must lie in its code: the program calls what it finds.
            const unsigned type = ELF64_ST_TYPE(symbol.st_info);
            if (symbol.st_shndx != SHN_UNDEF && symbol.st_shndx != SHN_ABS && (type == STT_FUNC || type == STT_GNU_IFUNC) &&
                !Executable(symbol.st_value)) {
                return false;
            }
        }
        return true;
    }

    bool Relocations() {
        return RelocationTable(rela_, relasz_) && RelocationTable(jmprel_, pltrelsz_);
    }

    // Every relocation writes inside a writable part of the image and names a known symbol.
    bool RelocationTable(std::optional<std::uint64_t> address, std::uint64_t size) {
        // An absent table must have zero size.
        if (!address) return size == 0;
        if (size % sizeof(Elf64_Rela) != 0) return false;
        const auto at = FileOffset(*address, size);
        if (!at) return false;
        for (std::uint64_t i = 0; i < size / sizeof(Elf64_Rela); ++i) {
            Elf64_Rela r{};
            ReadAt(bytes_, *at + i * sizeof(Elf64_Rela), r);
            // The index must name a counted symbol, and the eight bytes written must lie in a
            // writable segment. Each checked entry is kept for Arrays.
            if (ELF64_R_SYM(r.r_info) >= symbols_ || !Writable(r.r_offset, sizeof(std::uint64_t))) return false;
            relocated_.push_back(r);
        }
        return true;
    }

    // Constructors and destructors: each slot is filled by a relocation that points into code,
    // or holds such an address itself.
    bool Arrays() { return Array(initArray_, initArraySz_) && Array(finiArray_, finiArraySz_); }

    bool Array(std::optional<std::uint64_t> address, std::uint64_t size) {
        if (!address) return size == 0;
        // The array must be writable, because relocations fill it, and made of whole eight-byte
        // slots. at stays empty when the array reaches into the zero-filled tail.
        if (size % sizeof(std::uint64_t) != 0 || !Writable(*address, size)) return false;
        const auto at = FileOffset(*address, size);
        for (std::uint64_t slot = *address; slot < *address + size; slot += sizeof(std::uint64_t)) {
            const auto r = std::find_if(relocated_.begin(), relocated_.end(), [slot](const Elf64_Rela& x) { return x.r_offset == slot; });
            std::uint64_t target = 0;
            if (r == relocated_.end()) {
                if (!at) return false;  // a slot past the file's bytes holds zero, which is called
                ReadAt(bytes_, *at + (slot - *address), target);
                if (target == 0 || target == ~std::uint64_t{0}) continue;  // skipped by the loader
            } else if (ELF64_R_TYPE(r->r_info) == kRelative) {
                target = static_cast<std::uint64_t>(r->r_addend);
            } else {
                continue;  // bound to a symbol, whose address the loader checks against its own tables
            }
            if (!Executable(target)) return false;
        }
        return true;
    }

    bool InFile(std::uint64_t offset, std::uint64_t size) const {
        // The offset is compared first so the subtraction cannot wrap.
        return offset <= bytes_.size() && bytes_.size() - offset >= size;
    }

    // The file offset of an address range that lies wholly in the file-backed part of one segment.
    std::optional<std::uint64_t> FileOffset(std::uint64_t address, std::uint64_t size) const {
        for (const Elf64_Phdr& load : loads_) {
            // The subtractions are ordered so none can wrap. A segment at address 0x1000, offset
            // 0x800, with 0x400 file bytes maps address 0x1100, size 0x10, to offset 0x900.
            if (address >= load.p_vaddr && address - load.p_vaddr <= load.p_filesz && load.p_filesz - (address - load.p_vaddr) >= size) {
                return load.p_offset + (address - load.p_vaddr);
            }
        }
        return std::nullopt;
    }

    const Elf64_Phdr* Segment(std::uint64_t address, std::uint64_t size) const {
        for (const Elf64_Phdr& load : loads_) {
            // Uses memsz rather than filesz, so the zero-filled tail counts as part of the
            // segment.
            if (address >= load.p_vaddr && address - load.p_vaddr <= load.p_memsz && load.p_memsz - (address - load.p_vaddr) >= size) {
                return &load;
            }
        }
        return nullptr;
    }

    bool Executable(std::uint64_t address) const {
        // Only the first byte is checked, as a code address only needs to start in an executable
        // segment.
        const Elf64_Phdr* load = Segment(address, 1);
        return load != nullptr && (load->p_flags & PF_X) != 0;
    }

    bool Writable(std::uint64_t address, std::uint64_t size) const {
        const Elf64_Phdr* load = Segment(address, size);
        return load != nullptr && (load->p_flags & PF_W) != 0;
    }

    std::string_view bytes_;
    const Elf64_Ehdr& header_;
    std::vector<Elf64_Phdr> loads_, notes_;
    std::uint64_t dynamicAt_ = 0, dynamicCount_ = 0;
    std::vector<std::uint64_t> names_;
    std::optional<std::uint64_t> strtab_, symtab_, hash_, gnuHash_, rela_, jmprel_, initArray_, finiArray_;
    std::optional<std::uint64_t> versym_, verneed_, verdef_;
    std::uint64_t verneedNum_ = 0, verdefNum_ = 0;
    std::uint64_t strsz_ = 0, relasz_ = 0, pltrelsz_ = 0, initArraySz_ = 0, finiArraySz_ = 0;
    std::string_view strings_;
    std::uint64_t symbols_ = 0;
    std::vector<Elf64_Rela> relocated_;
};

}  // namespace

LibraryFile InspectLibraryFile(std::string_view bytes) {
    Elf64_Ehdr header{};
    // Wrong magic, class or byte order means the file is not a library, not that it is damaged.
    if (!ReadAt(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        return LibraryFile::kNotALibrary;
    }
    if (header.e_type != ET_DYN || header.e_machine != kMachine) return LibraryFile::kNotALibrary;
    // A matching header with an unknown ELF version counts as damage.
    if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) return LibraryFile::kDamaged;
    ImageCheck image(bytes, header);
    if (!image.Sound()) return LibraryFile::kDamaged;
    // The tables are sound; now the version information.
    bool anyVersionNote = false;
    bool marked = false;
    for (const Elf64_Phdr& segment : image.notes()) {
        // Segments already proved these bytes lie in the file.
        const std::string_view text = bytes.substr(segment.p_offset, segment.p_filesz);
        // Notes are padded to 8 bytes only in 8-aligned segments, otherwise to 4.
        const std::uint64_t align = segment.p_align == 8 ? 8 : 4;
        std::uint64_t at = 0;
        while (at + sizeof(Elf64_Nhdr) <= text.size()) {
            Elf64_Nhdr note{};
            ReadAt(text, at, note);
            const std::uint64_t nameAt = at + sizeof(Elf64_Nhdr);
            // A note is a 12-byte header, then the name and the text, each padded. At 0 with name
            // size 7, text size 20 and align 4, the name is at 12, the text at 20 and the next
            // note at 40.
            const std::uint64_t textAt = nameAt + Align(note.n_namesz, align);
            const std::uint64_t next = textAt + Align(note.n_descsz, align);
            // next not beyond at catches a wrapped sum, so the walk always advances.
            if (next > text.size() || next <= at) return LibraryFile::kDamaged;
            if (text.substr(nameAt, note.n_namesz) == kOwner && note.n_type == kVersionNoteType) {
                anyVersionNote = true;
                marked = marked || TextHasMarker(text.substr(textAt, note.n_descsz));
            }
            at = next;
        }
    }
    // Any marked note wins. Otherwise the result tells whether a version note exists without the
    // marker or there is no such note at all.
    if (marked) return LibraryFile::kSelfRegistering;
    return anyVersionNote ? LibraryFile::kNotMarked : LibraryFile::kNoVersionNote;
}

}  // namespace kiwaro::com
