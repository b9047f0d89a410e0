#include "platform/text/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace kiwaro::text {
namespace {

// Closes a descriptor on every path.
class Descriptor {
public:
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
    struct stat old {};
    if (::stat(file.c_str(), &old) == 0) return old.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

SafeWriteResult WriteAndReplace(int fd, const fs::path& temp, const fs::path& file, std::string_view bytes) {
    Descriptor owned(fd);
    ::fchmod(fd, ModeFor(file));
    if (const int err = WriteAll(fd, bytes)) return {SafeWriteStep::kWrite, err};
    if (::fsync(fd) != 0) return {SafeWriteStep::kWrite, errno};
    if (::close(owned.release()) != 0) return {SafeWriteStep::kWrite, errno};
    if (::rename(temp.c_str(), file.c_str()) != 0) return {SafeWriteStep::kReplace, errno};
    return {};
}

}  // namespace

SafeWriteResult WriteBytesSafely(const fs::path& file, std::string_view bytes) noexcept {
    try {
        const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
        std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return {SafeWriteStep::kCreate, errno};
        const SafeWriteResult result = WriteAndReplace(fd, pattern, file, bytes);
        if (!result.ok()) {
            ::unlink(pattern.c_str());
            return result;
        }
        // Make the rename itself durable.
        Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0) ::fsync(dir.get());
        return result;
    } catch (const std::bad_alloc&) {
        return {SafeWriteStep::kCreate, ENOMEM};
    }
}

}  // namespace kiwaro::text
