#pragma once
// Writing a whole buffer to a host descriptor: the host may take fewer bytes than asked, or be
// interrupted by a signal, and the callers want all of it or an error.
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace os::detail {

// Writes all `size` bytes. Returns 0, or the errno of the write that failed (EIO for one that took
// nothing); `written` counts the bytes written either way.
inline int writeAll(int fd, const void* bytes, std::size_t size, std::size_t& written) {
    const auto* from = static_cast<const char*>(bytes);
    written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, from + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

inline int writeAll(int fd, const void* bytes, std::size_t size) {
    std::size_t written = 0;
    return writeAll(fd, bytes, size, written);
}

}  // namespace os::detail
