#include "protocol/Protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "protocol/MessageCoding.h"

namespace os::protocol {

namespace {

bool writeAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::send(socket, data, size, MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

using Clock = std::chrono::steady_clock;
// How far ahead of the bytes that have arrived a frame's body is made room for.
constexpr std::size_t BODY_PIECE_BYTES = 64 * 1024;
// When the rest of a frame must have arrived; none: no limit.
using Deadline = std::optional<Clock::time_point>;

// Waits until bytes arrive on `socket` or its peer closes it; throws ProtocolError when `deadline`
// passes first.
void awaitBytes(int socket, const Deadline& deadline) {
    while (true) {
        int timeout = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            timeout = static_cast<int>(std::max<decltype(left)>(left, 0));
        }
        pollfd watched = {socket, POLLIN, 0};
        int ready = ::poll(&watched, 1, timeout);
        if (ready == 0) throw ProtocolError("message not complete in time");
        // A failure other than a signal is left to the read that follows, which reports it.
        if (ready > 0 || errno != EINTR) return;
    }
}

// One read of what has arrived, up to `size` bytes; with a deadline it waits for bytes only until
// then. Returns how many came: 0 when the peer closed or failed.
std::size_t readSome(int socket, char* data, std::size_t size, const Deadline& deadline) {
    for (;;) {
        // With a deadline the read does not block: what has arrived is taken at once, and only an
        // empty socket is waited for.
        ssize_t got = ::recv(socket, data, size, deadline ? MSG_DONTWAIT : 0);
        if (got > 0) return static_cast<std::size_t>(got);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && deadline && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            awaitBytes(socket, deadline);
            continue;
        }
        return 0;
    }
}

// Reads exactly `size` bytes, the last of them before `deadline`; returns how many arrived before
// the peer closed or failed.
std::size_t readAll(int socket, char* data, std::size_t size, const Deadline& deadline) {
    std::size_t done = 0;
    while (done < size) {
        std::size_t got = readSome(socket, data + done, size - done, deadline);
        if (got == 0) break;
        done += got;
    }
    return done;
}

// Runs `action` with a socket address for `path`. A path too long for sun_path is reached as
// /proc/self/fd/<folder>/<name>, through a handle of its folder held for the call.
int withSocketAddress(const std::string& path, const std::function<int(const sockaddr_un&)>& action) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() < sizeof(address.sun_path)) {
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        return action(address);
    }
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    detail::UniqueFd folderHandle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folderHandle) return -1;
    std::string alias = "/proc/self/fd/" + std::to_string(folderHandle.get()) + "/" + name;
    if (alias.size() >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, alias.c_str(), alias.size() + 1);
    int result = action(address);
    int error = errno;
    folderHandle.reset();
    errno = error;
    return result;
}

detail::UniqueFd newSocket() { return detail::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

// Closes `handle` keeping errno, for the failure paths.
detail::UniqueFd failed(detail::UniqueFd& handle) {
    int error = errno;
    handle.reset();
    errno = error;
    return detail::UniqueFd();
}

}  // namespace

bool writeFrame(int socket, const std::string& body) {
    if (body.size() > MAX_FRAME_SIZE) throw ProtocolError("message too large");
    MessageWriter header;
    header.u32(static_cast<std::uint32_t>(body.size()));
    // Head and body in one call, so that the peer wakes once and finds the whole frame.
    iovec parts[2] = {{const_cast<char*>(header.body().data()), header.body().size()},
                      {const_cast<char*>(body.data()), body.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    ssize_t sent;
    do {
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return false;
    // A frame larger than the socket takes at once goes on in pieces.
    auto done = static_cast<std::size_t>(sent);
    if (done < header.body().size())
        return writeAll(socket, header.body().data() + done, header.body().size() - done) &&
               writeAll(socket, body.data(), body.size());
    done -= header.body().size();
    return writeAll(socket, body.data() + done, body.size() - done);
}

std::optional<std::string> readFrame(int socket, std::optional<std::chrono::milliseconds> frameTimeLimit) {
    char header[4];
    // Between frames a connection may rest as long as it likes; the limit runs from a frame's first
    // byte. The first read takes as much of the head as has come with that byte.
    const std::size_t first = readSome(socket, header, sizeof header, std::nullopt);
    if (first == 0) return std::nullopt;
    Deadline deadline;
    if (frameTimeLimit) deadline = Clock::now() + *frameTimeLimit;
    if (readAll(socket, header + first, sizeof header - first, deadline) < sizeof header - first)
        throw ProtocolError("connection closed inside a message");
    std::uint32_t size = MessageReader(std::string(header, sizeof header)).u32();
    if (size > MAX_FRAME_SIZE) throw ProtocolError("message too large");
    // The body grows by what arrives, at most a piece ahead of it: a peer that announces a large
    // frame and sends little costs little.
    std::string body;
    while (body.size() < size) {
        const std::size_t done = body.size();
        body.resize(done + std::min<std::size_t>(size - done, BODY_PIECE_BYTES));
        const std::size_t got = readSome(socket, body.data() + done, body.size() - done, deadline);
        if (got == 0) throw ProtocolError("connection closed inside a message");
        body.resize(done + got);
    }
    return body;
}

detail::UniqueFd connectUnixSocket(const std::string& path) {
    detail::UniqueFd handle = newSocket();
    if (!handle) return handle;
    int result = withSocketAddress(path, [&handle](const sockaddr_un& address) {
        int status;
        do {
            status = ::connect(handle.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } while (status < 0 && errno == EINTR);
        return status;
    });
    return result < 0 ? failed(handle) : std::move(handle);
}

detail::UniqueFd listenUnixSocket(const std::string& path, int backlog) {
    detail::UniqueFd handle = newSocket();
    if (!handle) return handle;
    int result = withSocketAddress(path, [&handle](const sockaddr_un& address) {
        return ::bind(handle.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    });
    if (result < 0 || ::listen(handle.get(), backlog) < 0) return failed(handle);
    return handle;
}

detail::UniqueFd bindUnixDatagram(const std::string& path) {
    detail::UniqueFd handle(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!handle) return handle;
    const int on = 1;
    if (::setsockopt(handle.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) return failed(handle);
    int result = withSocketAddress(path, [&handle](const sockaddr_un& address) {
        return ::bind(handle.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    });
    return result < 0 ? failed(handle) : std::move(handle);
}

bool sendUnixDatagram(int socket, const std::string& path, const std::string& bytes) {
    return withSocketAddress(path, [&](const sockaddr_un& address) {
               ssize_t sent;
               do {
                   sent = ::sendto(socket, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&address), sizeof address);
               } while (sent < 0 && errno == EINTR);
               return sent < 0 ? -1 : 0;
           }) == 0;
}

std::string daemonSocketPath(const std::string& machineFolder) { return machineFolder + "/" + DAEMON_SOCKET_FILE; }

std::string daemonLockPath(const std::string& machineFolder) { return machineFolder + "/" + DAEMON_LOCK_FILE; }

}  // namespace os::protocol
