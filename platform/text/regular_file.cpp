/*
 * Opens and reads files under guards. A path is stat-ed before opening so that a device or folder
 * is never opened. It is then opened without blocking and fstat-ed again, so the checks apply to
 * what was actually opened. The size limit is applied before any read, and the descriptor is made
 * blocking before it is handed back. ReadRegularFile reads in 64 KiB chunks under the same limit.
 * Every outcome goes into OpenResult, and SystemErrorText turns its errno into a message.
 */
#include "platform/text/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <utility>

namespace kiwaro::text {

OpenResult OpenRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes) noexcept {
    OpenResult result;
    // Asked first, so that no device is ever opened; asked again of what was opened.
    struct stat first {};
    // A failed stat is not an error here; open then fails on its own and its errno picks the
    // trouble, such as ENOENT for kMissing.
    if (::stat(file.c_str(), &first) == 0 && !S_ISREG(first.st_mode)) {
        result.trouble = OpenTrouble::kNotOrdinary;
        result.error = S_ISDIR(first.st_mode) ? EISDIR : EINVAL;
        return result;
    }
    // O_NONBLOCK keeps a FIFO without a writer from hanging the open, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        result.trouble = result.error == ENOENT || result.error == ENOTDIR ? OpenTrouble::kMissing
                         : result.error == ENXIO                          ? OpenTrouble::kNotOrdinary
                                                                          : OpenTrouble::kSystem;
        return result;
    }
    struct stat st {};
    // The path may have changed between stat and open, so the opened descriptor is what counts.
    if (::fstat(fd, &st) != 0) {
        result.error = errno;
        result.trouble = OpenTrouble::kSystem;
    } else if (!S_ISREG(st.st_mode)) {
        result.trouble = OpenTrouble::kNotOrdinary;
        result.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        result.trouble = OpenTrouble::kTooLarge;
        result.error = EFBIG;
        result.size = static_cast<std::uintmax_t>(st.st_size);
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        // The file is known to be ordinary here, so blocking reads are restored. A failing fcntl
        // leaves the descriptor non-blocking.
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        result.fd = fd;
        result.size = static_cast<std::uintmax_t>(st.st_size);
        return result;
    }
    ::close(fd);
    return result;
}

OpenResult ReadRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& bytes) noexcept {
    bytes.clear();
    OpenResult result = OpenRegularFile(file, maxBytes);
    if (!result.ok()) return result;
    // This function keeps and closes the descriptor, so the returned result never carries it.
    const int fd = std::exchange(result.fd, -1);
    try {
        // reserve may throw bad_alloc for a large size, which ends up as ENOMEM.
        bytes.reserve(static_cast<std::size_t>(result.size));
        char chunk[65536];
        while (true) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result.error = errno;
                result.trouble = OpenTrouble::kSystem;
                break;
            }
            if (n == 0) break;
            // A file that grew after it was measured is held to the same limit.
            if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
                result.error = EFBIG;
                result.trouble = OpenTrouble::kTooLarge;
                break;
            }
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        result.error = ENOMEM;
        result.trouble = OpenTrouble::kSystem;
    }
    ::close(fd);
    // On failure the caller gets no partial content. On success size is what was read, which may
    // differ from the size measured at open.
    if (!result.ok()) bytes.clear();
    result.size = bytes.size();
    return result;
}

std::string SystemErrorText(int error) {
    switch (error) {
        case ENOENT: return "文件或文件夹不存在";
        case ENOTDIR: return "路径中有一段不是文件夹";
        case EACCES:
        case EPERM: return "没有权限";
        case ENOSPC: return "磁盘已满";
        case EDQUOT: return "磁盘配额已用完";
        case EFBIG: return "文件太大";
        case EROFS: return "磁盘只读，无法写入";
        case EISDIR: return "这是一个文件夹";
        case EEXIST: return "文件已存在";
        case ELOOP: return "符号链接太多";
        case ENAMETOOLONG: return "文件名太长";
        case EIO: return "磁盘读写出错";
        case ENOMEM: return "内存不足";
        case EMFILE:
        case ENFILE: return "打开的文件太多";
        case EBUSY:
        case ETXTBSY: return "文件正在被使用";
        case EINVAL: return "不是普通文件";
        case ENXIO: return "不是普通文件";
        case EAGAIN: return "暂时无法访问";
        // An errno with no text of its own is shown by its number.
        default: return "系统错误 " + std::to_string(error);
    }
}

void IgnoreFileSizeSignal() noexcept { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace kiwaro::text
