#pragma once
// Looks at a library file's headers without loading it: whether the loader could map it whole
// (a cut-off file would crash the process inside the loader), and whether its version information
// (see server::VersionNote) marks it self-registering.
#include <string_view>

namespace kiwaro::com {

enum class LibraryFile {
    kSelfRegistering,  // the version information carries "OLESelfRegister"
    kNotMarked,        // version information without the marker
    kNoVersionNote,    // a library without version information
    kNotALibrary,      // not a 64-bit little-endian ELF shared object
    kDamaged,          // a shared object whose headers point outside the file
};

LibraryFile InspectLibraryFile(std::string_view fileBytes);

}  // namespace kiwaro::com
