/*
 * Replaces a file's content without a half-written state. Old temporaries from killed saves are
 * swept first. A temporary file is then made with mkstemp beside the target, written whole, synced
 * if asked, closed and renamed over the target. Finally the folder is synced so that the rename
 * lasts. Each failure returns the step and its errno, and on failure the temporary file is
 * unlinked.
 */
#include "platform/text/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace kiwaro::text {
namespace {

// Closes a descriptor on every path.
class Descriptor {
public:
    // Descriptor holds one descriptor and closes it when it goes out of scope, unless release has
    // handed it off.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Returns 0 or an errno. Short writes are resumed and EINTR is retried, while a write of 0 bytes
// counts as ENOSPC so the loop cannot spin.
int WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

mode_t ModeFor(const fs::path& file) {
    // Only an ordinary file lends its permissions: not a link's 0777 nor a device's.
    struct stat old {};
    // lstat does not follow links, so a link's own mode is never taken.
    if (::lstat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
    // umask can only be read by setting it, so it is set and restored at once. With a mask of 022
    // the new file gets 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

SafeWriteResult WriteAndReplace(int fd, const fs::path& temp, const fs::path& file, std::string_view bytes,
                                Durability durability) {
    Descriptor owned(fd);
    ::fchmod(fd, ModeFor(file));
    if (const int err = WriteAll(fd, bytes)) return {SafeWriteStep::kWrite, err};
    // Syncing before the rename means the name never points at unwritten data after a crash.
    if (durability == Durability::kSynced && ::fsync(fd) != 0) return {SafeWriteStep::kWrite, errno};
    // Close is checked because a write error can surface only at close. The descriptor is released
    // first so the destructor does not close it twice.
    if (::close(owned.release()) != 0) return {SafeWriteStep::kWrite, errno};
    // rename swaps the name in one step and replaces a link or node at the name rather than
    // writing through it.
    if (::rename(temp.c_str(), file.c_str()) != 0) return {SafeWriteStep::kReplace, errno};
    return {};
}

// ".NAME.XXXXXX" as mkstemp makes it: NAME is what the temporary file was for.
std::string_view TemporaryFor(std::string_view entry) {
    constexpr std::size_t kSuffix = 7;  // ".XXXXXX"
    if (entry.size() < 2 + kSuffix || entry.front() != '.' || entry[entry.size() - kSuffix] != '.') return {};
    for (std::size_t i = entry.size() - kSuffix + 1; i < entry.size(); ++i) {
        const char c = entry[i];
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    }
    return entry.substr(1, entry.size() - 1 - kSuffix);
}

// Removes this writer's temporary files that a killed save left behind: ordinary files of this
// user, named for an ordinary file that stands in the folder (or the one being written), and old
// enough that no running save can still own them.
void RemoveStaleTemporaries(const fs::path& folder, const fs::path& file) {
    std::error_code ec;
    const auto now = std::chrono::system_clock::now();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        const std::string_view target = TemporaryFor(entry);
        if (target.empty()) continue;
        struct stat own {};
        if (::lstat(it->path().c_str(), &own) != 0 || !S_ISREG(own.st_mode) || own.st_uid != ::geteuid()) continue;
        const auto written = std::chrono::system_clock::from_time_t(own.st_mtime);
        // A file younger than kStaleTemporarySeconds may belong to a save still running.
        if (now - written < std::chrono::seconds(kStaleTemporarySeconds)) continue;
        struct stat named {};
        // A temporary named for the file being written is removed even if that file does not yet
        // exist.
        if (target != file.filename().string() &&
            (::lstat((folder / std::string(target)).c_str(), &named) != 0 || !S_ISREG(named.st_mode))) {
            continue;
        }
        ::unlink(it->path().c_str());
    }
}

}  // namespace

SafeWriteResult WriteBytesSafely(const fs::path& file, std::string_view bytes, Durability durability) noexcept {
    try {
        // A bare file name is taken to mean the current folder.
        const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
        RemoveStaleTemporaries(folder, file);
        std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return {SafeWriteStep::kCreate, errno};
        const SafeWriteResult result = WriteAndReplace(fd, pattern, file, bytes, durability);
        if (!result.ok()) {
            ::unlink(pattern.c_str());
            return result;
        }
        // Scratch files skip the folder sync as well as the data sync.
        if (durability == Durability::kScratch) return result;
        // Make the rename itself durable.
        Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // A folder that cannot be opened or synced does not turn a finished replace into a
        // failure.
        if (dir.get() >= 0) ::fsync(dir.get());
        return result;
    } catch (const std::bad_alloc&) {
        // The path strings can throw bad_alloc; it is reported as a create failure with ENOMEM.
        return {SafeWriteStep::kCreate, ENOMEM};
    }
}

}  // namespace kiwaro::text
