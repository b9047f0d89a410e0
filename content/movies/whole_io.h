#pragma once
// Reads or writes on a pipe or socket until every byte has gone.
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace kiwaro::movies {

// Calls io(offset, left) until `size` bytes are done; io returns what read, write, send or recv
// return. False at the end of the input or on an error.
template <typename Io>
bool Whole(std::size_t size, Io io) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = io(done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace kiwaro::movies
