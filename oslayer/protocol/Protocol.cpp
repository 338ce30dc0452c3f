#include "protocol/Protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "os/Text.h"

namespace os::protocol {

template <class Integer>
MessageWriter& MessageWriter::integer(Integer value) {
    for (std::size_t i = 0; i < sizeof(Integer); ++i) body_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return *this;
}

MessageWriter& MessageWriter::u8(std::uint8_t value) { return integer(value); }
MessageWriter& MessageWriter::u16(std::uint16_t value) { return integer(value); }
MessageWriter& MessageWriter::u32(std::uint32_t value) { return integer(value); }
MessageWriter& MessageWriter::u64(std::uint64_t value) { return integer(value); }

MessageWriter& MessageWriter::bytes(const std::string& value) {
    u32(static_cast<std::uint32_t>(value.size()));
    body_ += value;
    return *this;
}

MessageWriter& MessageWriter::text(const std::wstring& value) { return bytes(toUtf16le(value)); }

const char* MessageReader::take(std::size_t count) {
    if (count > body_.size() - position_) throw ProtocolError("message ends inside a field");
    const char* start = body_.data() + position_;
    position_ += count;
    return start;
}

template <class Integer>
Integer MessageReader::integer() {
    const auto* bytes = reinterpret_cast<const unsigned char*>(take(sizeof(Integer)));
    Integer value = 0;
    for (std::size_t i = 0; i < sizeof(Integer); ++i)
        value |= static_cast<Integer>(static_cast<Integer>(bytes[i]) << (8 * i));
    return value;
}

std::uint8_t MessageReader::u8() { return integer<std::uint8_t>(); }
std::uint16_t MessageReader::u16() { return integer<std::uint16_t>(); }
std::uint32_t MessageReader::u32() { return integer<std::uint32_t>(); }
std::uint64_t MessageReader::u64() { return integer<std::uint64_t>(); }

std::string MessageReader::bytes() {
    std::uint32_t count = u32();
    return std::string(take(count), count);
}

std::wstring MessageReader::text() {
    std::string wire = bytes();
    if (wire.size() % 2 != 0) throw ProtocolError("text of an odd byte count");
    return fromUtf16le(wire.data(), wire.size());
}

void MessageReader::expectEnd() const {
    if (position_ != body_.size()) throw ProtocolError("message longer than its fields");
}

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

// How many bytes wait to be read; at least one, so that a read after it learns of a closed peer.
std::size_t bytesWaiting(int socket) {
    int count = 0;
    if (::ioctl(socket, FIONREAD, &count) != 0 || count < 1) return 1;
    return static_cast<std::size_t>(count);
}

// Reads exactly `size` bytes, the last of them before `deadline`; returns how many arrived before
// the peer closed or failed.
std::size_t readAll(int socket, char* data, std::size_t size, const Deadline& deadline) {
    std::size_t done = 0;
    while (done < size) {
        if (deadline) awaitBytes(socket, deadline);
        ssize_t got = ::recv(socket, data + done, size - done, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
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
    if (!folderHandle.valid()) return -1;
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
    return writeAll(socket, header.body().data(), header.body().size()) && writeAll(socket, body.data(), body.size());
}

std::optional<std::string> readFrame(int socket, std::optional<std::chrono::milliseconds> frameTimeLimit) {
    char header[4];
    // Between frames a connection may rest as long as it likes; the limit runs from a frame's first byte.
    if (readAll(socket, header, 1, std::nullopt) == 0) return std::nullopt;
    Deadline deadline;
    if (frameTimeLimit) deadline = Clock::now() + *frameTimeLimit;
    if (readAll(socket, header + 1, sizeof header - 1, deadline) < sizeof header - 1)
        throw ProtocolError("connection closed inside a message");
    std::uint32_t size = MessageReader(std::string(header, sizeof header)).u32();
    if (size > MAX_FRAME_SIZE) throw ProtocolError("message too large");
    // The body grows with the bytes that have arrived, never ahead of them: a peer that announces a
    // large frame and sends little costs little.
    std::string body;
    while (body.size() < size) {
        awaitBytes(socket, deadline);
        const std::size_t done = body.size();
        const std::size_t more = std::min<std::size_t>(size - done, bytesWaiting(socket));
        body.resize(done + more);
        if (readAll(socket, body.data() + done, more, deadline) < more)
            throw ProtocolError("connection closed inside a message");
    }
    return body;
}

detail::UniqueFd connectUnixSocket(const std::string& path) {
    detail::UniqueFd handle = newSocket();
    if (!handle.valid()) return handle;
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
    if (!handle.valid()) return handle;
    int result = withSocketAddress(path, [&handle](const sockaddr_un& address) {
        return ::bind(handle.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    });
    if (result < 0 || ::listen(handle.get(), backlog) < 0) return failed(handle);
    return handle;
}

std::string daemonSocketPath(const std::string& machineFolder) { return machineFolder + "/" + DAEMON_SOCKET_FILE; }

std::string daemonLockPath(const std::string& machineFolder) { return machineFolder + "/" + DAEMON_LOCK_FILE; }

}  // namespace os::protocol
