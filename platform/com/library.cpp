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
#include "platform/text/regular_file.h"

namespace fs = std::filesystem;

namespace kiwaro::com {
namespace {

// Far above any pack: the largest, with every movie of its grade, is tens of megabytes.
constexpr std::uintmax_t kMostLibraryBytes = std::uintmax_t{1} << 30;

// The file's bytes, mapped for reading (a pack is tens of megabytes; only its headers are read).
class MappedFile {
public:
    explicit MappedFile(const fs::path& file) {
        // Opened without blocking and only as an ordinary file: a FIFO at the name must not hang.
        const text::OpenResult opened = text::OpenRegularFile(file, kMostLibraryBytes);
        if (opened.trouble == text::OpenTrouble::kSystem || opened.trouble == text::OpenTrouble::kMissing) {
            throw Error(FromErrno(opened.error), "无法读取库文件 " + file.string() + "：" + text::SystemErrorText(opened.error));
        }
        if (!opened.ok()) return;  // no bytes: not a library
        const int fd = opened.fd;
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
    if (found == LibraryFile::kNotALibrary) throw Error(kBadFormat, file.string() + " 不是程序库");
    if (found == LibraryFile::kDamaged) throw Error(kBadFormat, "程序库 " + file.string() + " 已损坏");
    return found;
}

void CheckMarker(const fs::path& file) {
    switch (Inspect(file)) {
        case LibraryFile::kNotMarked:
            throw Error(kBadFormat, "程序库 " + file.string() + " 没有自登记标记（版本信息里没有 OLESelfRegister）");
        case LibraryFile::kNoVersionNote:
            throw Error(kBadFormat, "程序库 " + file.string() + " 没有版本信息，不是自登记的服务器");
        default: return;
    }
}

}  // namespace

Library::Library(const fs::path& file) : file_(file), handle_(nullptr) {
    if (!file.is_absolute()) {
        throw Error(kInvalidArgument, "程序库只按绝对路径载入，不能用 " + file.string());
    }
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        throw Error(kModuleNotFound, "找不到程序库 " + file.string() + "，请重新安装程序");
    }
    if (!fs::is_regular_file(file, ec)) {
        throw Error(kBadFormat, file.string() + " 不是程序库");
    }
    Inspect(file);
    handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = ::dlerror();
        throw Error(kBadFormat, "无法载入程序库 " + file.string() + "：" + (why ? why : "原因不明"));
    }
}

Library::~Library() {
    if (handle_) ::dlclose(handle_);
}

void* Library::EntryPoint(const char* name) const {
    ::dlerror();
    void* entry = ::dlsym(handle_, name);
    if (entry == nullptr) {
        throw Error(kExportNotFound, "程序库 " + file_.string() + " 缺少入口 " + name);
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
            why = "无法更新对象登记表 " + location.string() + "：" + why;
            try {
                Registry::Read(location);  // names the damaged line, if that is the fault
            } catch (const Error& e) {
                why = e.what();
            }
        }
        throw Error(code, "程序库 " + file.string() + " 的 " + entryName + " 失败：" + why);
    }
}

}  // namespace kiwaro::com
