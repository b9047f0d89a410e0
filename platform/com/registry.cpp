/*
 * Keeps the object registry both as a tab-separated text file and as four sorted maps in memory.
 * Read loads the file and passes the bytes to Parse, which sends each record through the same Set
 * methods that callers use, so a parsed file holds only what those checks accept. Serialize and
 * Write turn the maps back into a file. Update does read, change and write under an exclusive lock
 * on a ".lock" file. ReadKept keeps one parsed copy in process-wide state, keyed by the file's
 * stat stamp.
 */
#include "platform/com/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/com/result.h"
#include "platform/text/regular_file.h"
#include "platform/text/safe_write.h"

namespace fs = std::filesystem;

namespace kiwaro::com {
namespace {

// One record a line, fields separated by tabs:
//   progid    <ProgID>  <class id>
//   class     <class id>  <name>  <threading model>  <server path>
//   interface <interface id>  <name>  <type library id>
//   typelib   <type library id>  <name>  <version>  <file path>
// Lines starting with '#' and blank lines are ignored.
constexpr std::string_view kHeader = "# Kiwaro object registry: written by the servers' self-registration.\n";
constexpr std::size_t kMostBytes = 16 * 1024 * 1024;

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Always returns at least one field and keeps empty ones: "a\t\tb" gives "a", "", "b", and a
// trailing tab gives an empty last field.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// Refuses empty text and any text the line format cannot hold, since a tab would shift the later
// fields and a line break would split the record. The explicit length of 4 keeps the NUL byte in
// the search set, where a plain literal would end.
void CheckField(std::string_view what, std::string_view text) {
    if (text.empty()) throw Error(kInvalidArgument, std::string(what) + "是空的");
    if (text.find_first_of(std::string_view("\t\r\n\0", 4)) != std::string_view::npos) {
        throw Error(kInvalidArgument, std::string(what) + "含有制表符、换行或空字符：" + std::string(text));
    }
}

void CheckAbsolute(std::string_view what, const fs::path& path) {
    CheckField(what, path.native());
    if (!path.is_absolute()) {
        throw Error(kInvalidArgument, std::string(what) + "不是绝对路径：" + path.string());
    }
}

// What tells one version of a file from another without reading it. A file written in place
// within the same tick of the file system's clock keeps its stamp, so a file changed less than two
// seconds ago is never kept: it may change again unseen.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    // Both times are compared to the nanosecond; the change time also moves on permission changes,
    // which leave the modification time alone.
    timespec modified{}, changed{};

    // Gives nothing for a missing file, a failed stat or anything but a regular file, and ReadKept
    // never keeps a registry in any of these cases.
    static std::optional<FileStamp> Of(const fs::path& file) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    // Only whole seconds are compared: a file changed at 10.9 s and checked at 12.1 s gives 12 -
    // 10 = 2 and counts as settled.
    bool Settled() const {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec - changed.tv_sec >= 2;
    }
    friend bool operator==(const FileStamp& a, const FileStamp& b) {
        const auto same = [](const timespec& x, const timespec& y) { return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec; };
        return a.device == b.device && a.inode == b.inode && a.size == b.size && same(a.modified, b.modified) &&
               same(a.changed, b.changed);
    }
};

}  // namespace

// The statics are shared by every caller in the process and guarded by one mutex, and they hold
// only one file at a time. The cached copy is dropped before any fresh read, so a Read that throws
// leaves nothing kept.
std::shared_ptr<const Registry> Registry::ReadKept(const fs::path& file) {
    static std::mutex lock;
    static fs::path keptFile;
    static std::optional<FileStamp> keptStamp;
    static std::shared_ptr<const Registry> kept;
    std::lock_guard guard(lock);
    const std::optional<FileStamp> before = FileStamp::Of(file);
    if (kept && before && keptStamp == before && keptFile == file) return kept;
    kept.reset();
    auto registry = std::make_shared<const Registry>(Read(file));
    // Kept only when the file read is the one stamped: unchanged while it was read, and settled.
    if (before && before->Settled() && FileStamp::Of(file) == before) {
        keptFile = file;
        keptStamp = before;
        kept = registry;
    }
    return registry;
}

fs::path Registry::Location() {
    const auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    // A relative $KIWARO_REGISTRY is resolved against the working folder at the time of this call.
    if (const std::string file = env("KIWARO_REGISTRY"); !file.empty()) return fs::absolute(file);
    fs::path config = env("XDG_CONFIG_HOME");
    // A relative $XDG_CONFIG_HOME is ignored. Without $HOME the password entry's home folder is
    // used, and "/" when that is missing too.
    if (config.empty() || !config.is_absolute()) {
        std::string home = env("HOME");
        if (home.empty()) {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw && pw->pw_dir ? pw->pw_dir : "/";
        }
        config = fs::path(home) / ".config";
    }
    return config / "kiwaro" / "registry";
}

// Only a missing file counts as an empty registry. A folder, device, pipe or oversized file counts
// as damage, and other system errors carry their errno through FromErrno.
Registry Registry::Read(const fs::path& file) {
    std::string bytes;
    const text::OpenResult read = text::ReadRegularFile(file, kMostBytes, bytes);
    switch (read.trouble) {
        case text::OpenTrouble::kNone: break;
        case text::OpenTrouble::kMissing: return {};
        case text::OpenTrouble::kNotOrdinary:
            throw Error(kRegistryDamaged, "对象登记表 " + file.string() + " 不是普通文件（是文件夹、设备或管道）");
        case text::OpenTrouble::kTooLarge:
            throw Error(kRegistryDamaged, "对象登记表 " + file.string() + " 太大，已损坏");
        case text::OpenTrouble::kSystem:
            throw Error(FromErrno(read.error), "无法读取对象登记表 " + file.string() + "：" + text::SystemErrorText(read.error));
    }
    return Parse(bytes, file.string());
}

// Line numbers count comments and blank lines too. A last line with no newline is still read, and
// a CRLF line loses its carriage return. A later record with the same key replaces an earlier one.
Registry Registry::Parse(std::string_view bytes, const std::string& source) {
    Registry r;
    std::size_t start = 0;
    for (int lineNumber = 1; start < bytes.size(); ++lineNumber) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const auto fail = [&](const std::string& what) -> Error {
            return Error(kRegistryDamaged,
                         "对象登记表 " + source + " 已损坏：第 " + std::to_string(lineNumber) + " 行：" + what);
        };
        const std::vector<std::string_view> f = SplitTabs(line);
        const auto guid = [&](std::string_view text) {
            const std::optional<Guid> g = ParseGuid(text);
            if (!g) throw fail("不是标识符：" + std::string(text));
            return *g;
        };
        const auto expectFields = [&](std::size_t n) {
            if (f.size() != n) throw fail("应有 " + std::to_string(n) + " 项，实有 " + std::to_string(f.size()) + " 项");
        };
        try {
            if (f[0] == "progid") {
                expectFields(3);
                r.SetProgId(f[1], guid(f[2]));
            } else if (f[0] == "class") {
                expectFields(5);
                // The file lists the threading model before the server path, which is the reverse
                // of ClassEntry's member order, hence f[4] before f[3].
                r.SetClass(guid(f[1]), {std::string(f[2]), fs::path(f[4]), std::string(f[3])});
            } else if (f[0] == "interface") {
                expectFields(4);
                r.SetInterface(guid(f[1]), {std::string(f[2]), guid(f[3])});
            } else if (f[0] == "typelib") {
                expectFields(5);
                r.SetTypeLib(guid(f[1]), {std::string(f[2]), std::string(f[3]), fs::path(f[4])});
            } else {
                throw fail("未知的记录“" + std::string(f[0].substr(0, 40)) + "”");
            }
        } catch (const Error& e) {
            // Errors from guid and expectFields already name the line and pass through unchanged.
            // The kInvalidArgument errors from the Set checks are rewrapped as damage at this
            // line.
            if (e.code() == kRegistryDamaged) throw;
            throw fail(e.what());
        }
    }
    return r;
}

// Writes type libraries, interfaces, classes and ProgIDs in that order, each sorted by its map
// key, so the same registry always gives the same bytes. The header starts with '#', so Parse
// skips it.
std::string Registry::Serialize() const {
    std::string out(kHeader);
    const auto row = [&out](std::initializer_list<std::string_view> fields) {
        bool first = true;
        for (std::string_view field : fields) {
            if (!first) out += '\t';
            out += field;
            first = false;
        }
        out += '\n';
    };
    for (const auto& [id, e] : typeLibs_) row({"typelib", id.ToString(), e.name, e.version, e.file.native()});
    for (const auto& [id, e] : interfaces_) row({"interface", id.ToString(), e.name, e.typeLib.ToString()});
    for (const auto& [id, e] : classes_) row({"class", id.ToString(), e.name, e.threadingModel, e.server.native()});
    for (const auto& [progId, id] : progIds_) row({"progid", progId, id.ToString()});
    return out;
}

void Registry::Write(const fs::path& file) const {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    const text::SafeWriteResult result = text::WriteBytesSafely(file, Serialize());
    if (!result.ok()) {
        throw Error(FromErrno(result.error),
                    "无法写入对象登记表 " + file.string() + "：" + text::SystemErrorText(result.error));
    }
}

// Each writer reads the file only after flock grants the lock, so two registrations made at the
// same time through Update both end up in the file.
void Registry::Update(const fs::path& file, const std::function<void(Registry&)>& change) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    // The lock file stays: removing it would let a waiting writer lock a file no one else sees.
    const fs::path lockFile = file.string() + ".lock";
    // O_NOFOLLOW makes the open fail when the lock name is a symbolic link.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int err = errno;
        throw Error(FromErrno(err), "无法锁定对象注册表 " + file.string() + "（" + lockFile.string() + "）：" + std::strerror(err));
    }
    // Closing the descriptor on every exit, including a throw from Read, change or Write, releases
    // the lock for the next waiting writer.
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }  // closing drops the lock
    } unlock{fd};
    // A signal interrupts the wait with EINTR, and the wait then simply starts again.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        throw Error(FromErrno(err), "无法锁定对象注册表 " + file.string() + "（" + lockFile.string() + "）：" + std::strerror(err));
    }
    // If change throws, nothing is written and the file stays as it was.
    Registry registry = Read(file);
    change(registry);
    registry.Write(file);
}

std::optional<Guid> Registry::ClassOfProgId(std::string_view progId) const {
    // Compares lower-cased copies, so "Kiwaro.App" finds an entry stored as "kiwaro.app". This
    // needs a linear scan, because the map is ordered case-sensitively.
    const auto it = std::find_if(progIds_.begin(), progIds_.end(),
                                 [&](const auto& entry) { return Lower(entry.first) == Lower(progId); });
    if (it == progIds_.end()) return std::nullopt;
    return it->second;
}

const ClassEntry* Registry::FindClass(const Guid& id) const {
    const auto it = classes_.find(id);
    return it == classes_.end() ? nullptr : &it->second;
}

const InterfaceEntry* Registry::FindInterface(const Guid& id) const {
    const auto it = interfaces_.find(id);
    return it == interfaces_.end() ? nullptr : &it->second;
}

const TypeLibEntry* Registry::FindTypeLib(const Guid& id) const {
    const auto it = typeLibs_.find(id);
    return it == typeLibs_.end() ? nullptr : &it->second;
}

void Registry::SetProgId(std::string_view progId, const Guid& classId) {
    CheckField("ProgID ", progId);
    // Dropping every spelling of the ProgID first keeps one entry per name: setting "foo.bar"
    // after "Foo.Bar" leaves only "foo.bar".
    std::erase_if(progIds_, [&](const auto& entry) { return Lower(entry.first) == Lower(progId); });
    progIds_[std::string(progId)] = classId;
}

// The checks run before the assignment, so a rejected entry leaves the old one in place.
void Registry::SetClass(const Guid& id, ClassEntry entry) {
    CheckField("类名", entry.name);
    CheckField("线程模型", entry.threadingModel);
    CheckAbsolute("类 " + id.ToString() + " 的服务器库", entry.server);
    classes_[id] = std::move(entry);
}

void Registry::SetInterface(const Guid& id, InterfaceEntry entry) {
    CheckField("接口名", entry.name);
    interfaces_[id] = std::move(entry);
}

void Registry::SetTypeLib(const Guid& id, TypeLibEntry entry) {
    CheckField("类型库名", entry.name);
    CheckField("类型库版本", entry.version);
    CheckAbsolute("类型库 " + id.ToString() + " 的文件", entry.file);
    typeLibs_[id] = std::move(entry);
}

void Registry::RemoveClass(const Guid& id) {
    classes_.erase(id);
    // The interfaces and type libraries the class used stay; UnregisterServer removes them itself.
    std::erase_if(progIds_, [&](const auto& entry) { return entry.second == id; });
}

void Registry::RemoveInterface(const Guid& id) { interfaces_.erase(id); }
void Registry::RemoveTypeLib(const Guid& id) { typeLibs_.erase(id); }

}  // namespace kiwaro::com
