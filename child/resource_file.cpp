#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "child/child.h"
#include "platform/resources/resources.h"

namespace kiwaro::child {

std::int32_t WriteResourceToFile(std::int16_t id, std::string_view type, const std::filesystem::path& path) {
    const auto blob = resources::Find(type, id);
    if (!blob) return -1;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno ? errno : -2;
    std::int32_t code = 0;
    std::size_t done = 0;
    while (done < blob->size()) {
        const ssize_t n = ::write(fd, blob->data() + done, blob->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            code = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && code == 0) code = errno ? errno : -3;
    return code;
}

}  // namespace kiwaro::child
