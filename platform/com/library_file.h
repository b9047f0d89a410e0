#pragma once
// Reads a server library's version information (see server::VersionNote) from the file's bytes,
// without loading it.
#include <string_view>

namespace kiwaro::com {

enum class SelfRegisterMark {
    kPresent,         // the version information carries "OLESelfRegister"
    kNotMarked,       // version information without the marker
    kNoVersionNote,   // a library without version information
    kNotALibrary,     // not a 64-bit ELF file of this byte order
    kDamaged,         // an ELF file whose headers point outside it
};

SelfRegisterMark FindSelfRegisterMark(std::string_view fileBytes);

}  // namespace kiwaro::com
