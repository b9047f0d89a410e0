#include "platform/com/library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/com/interfaces.h"
#include "platform/com/registry.h"
#include "platform/com/library_file.h"

namespace fs = std::filesystem;

namespace kiwaro::com {
namespace {

// The file's bytes, mapped for reading (a pack is tens of megabytes; only its headers are read).
class MappedFile {
public:
    explicit MappedFile(const fs::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            throw Error(FromErrno(err), "Cannot read " + file.string() + ": " + std::strerror(err));
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            size_ = static_cast<std::size_t>(st.st_size);
            data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (data_ == MAP_FAILED) data_ = nullptr;
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_) ::munmap(data_, size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::string_view bytes() const { return data_ ? std::string_view(static_cast<const char*>(data_), size_) : ""; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

// What the file is, refusing one the loader must not be handed.
LibraryFile Inspect(const fs::path& file) {
    const LibraryFile found = InspectLibraryFile(MappedFile(file).bytes());
    if (found == LibraryFile::kNotALibrary) throw Error(kBadFormat, file.string() + " is not a library");
    if (found == LibraryFile::kDamaged) throw Error(kBadFormat, file.string() + " is a damaged library");
    return found;
}

void CheckMarker(const fs::path& file) {
    switch (Inspect(file)) {
        case LibraryFile::kNotMarked:
            throw Error(kBadFormat, file.string() + " is not marked self-registering: its version information has no "
                                                    "OLESelfRegister entry");
        case LibraryFile::kNoVersionNote:
            throw Error(kBadFormat,
                        file.string() + " carries no version information, so it is not a self-registering server");
        default: return;
    }
}

}  // namespace

Library::Library(const fs::path& file) : file_(file), handle_(nullptr) {
    if (!file.is_absolute()) {
        throw Error(kInvalidArgument, "Libraries are loaded by absolute path only, not " + file.string());
    }
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        throw Error(kModuleNotFound, "The library " + file.string() + " is missing");
    }
    if (!fs::is_regular_file(file, ec)) {
        throw Error(kBadFormat, file.string() + " is not a library");
    }
    Inspect(file);
    handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = ::dlerror();
        throw Error(kBadFormat, "Cannot load the library " + file.string() + ": " + (why ? why : "unknown reason"));
    }
}

Library::~Library() {
    if (handle_) ::dlclose(handle_);
}

void* Library::EntryPoint(const char* name) const {
    ::dlerror();
    void* entry = ::dlsym(handle_, name);
    if (entry == nullptr) {
        throw Error(kExportNotFound, "The library " + file_.string() + " has no entry point " + name);
    }
    return entry;
}

void RegisterServerFile(const fs::path& file, bool unregister) {
    // The marker is checked before loading: a file that is not a self-registering server never runs.
    std::error_code ec;
    if (file.is_absolute() && fs::is_regular_file(file, ec)) CheckMarker(file);
    const Library library(file);
    const char* entryName = unregister ? kUnregisterServerName : kRegisterServerName;
    const auto entry = reinterpret_cast<RegisterServerEntry>(library.EntryPoint(entryName));
    const HResult code = entry();
    if (Failed(code)) {
        std::string why = Describe(code) + " (" + HexCode(code) + ")";
        const bool registryFault = (static_cast<std::uint32_t>(code) & 0xFFFF0000u) == 0x80070000u || code == kRegistryDamaged;
        if (registryFault) {
            const fs::path location = Registry::Location();
            why = "cannot update the object registry " + location.string() + ": " + why;
            try {
                Registry::Read(location);  // names the damaged line, if that is the fault
            } catch (const Error& e) {
                why = e.what();
            }
        }
        throw Error(code, std::string(entryName) + " of " + file.string() + " failed: " + why);
    }
}

}  // namespace kiwaro::com
