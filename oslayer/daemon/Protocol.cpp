/*
 * Encodes messages as little-endian fields and carries them as frames over Unix stream sockets.
 * MessageWriter appends integers, length-prefixed byte strings and UTF-16LE text to a body;
 * MessageReader consumes the same fields in the same order from a position and throws
 * ProtocolError when a field runs past the end. A frame is a 4-byte length followed by the body,
 * limited to MAX_FRAME_SIZE on both sides. connectUnixSocket and listenUnixSocket build the socket
 * address, reaching long paths through a descriptor of the folder.
 */
#include "Protocol.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "os/Text.h"

namespace os::protocol {

template <class Integer>
MessageWriter& MessageWriter::integer(Integer value) {
    // Lowest byte first: u32 0x01020304 appends 04 03 02 01.
    for (std::size_t i = 0; i < sizeof(Integer); ++i) body_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return *this;
}

MessageWriter& MessageWriter::u8(std::uint8_t value) { return integer(value); }
MessageWriter& MessageWriter::u16(std::uint16_t value) { return integer(value); }
MessageWriter& MessageWriter::u32(std::uint32_t value) { return integer(value); }
MessageWriter& MessageWriter::u64(std::uint64_t value) { return integer(value); }

MessageWriter& MessageWriter::bytes(const std::string& value) {
    // A byte string is its u32 length followed by the bytes, so "ab" becomes 02 00 00 00 61 62.
    u32(static_cast<std::uint32_t>(value.size()));
    body_ += value;
    return *this;
}

MessageWriter& MessageWriter::text(const std::wstring& value) { return bytes(toUtf16le(value)); }

const char* MessageReader::take(std::size_t count) {
    // The count is compared with the bytes left, which cannot underflow because position_ never
    // passes the body's size.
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
    // take() checks the count against the body before the string is built, so an oversized
    // announced length throws instead of allocating.
    return std::string(take(count), count);
}

std::wstring MessageReader::text() {
    std::string wire = bytes();
    // UTF-16 text must consist of whole 2-byte units.
    if (wire.size() % 2 != 0) throw ProtocolError("text of an odd byte count");
    return fromUtf16le(wire.data(), wire.size());
}

void MessageReader::expectEnd() const {
    if (position_ != body_.size()) throw ProtocolError("message longer than its fields");
}

namespace {

bool writeAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE; after a partial send the loop continues from where it stopped.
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

// Reads exactly `size` bytes; returns how many arrived before the peer closed or failed.
std::size_t readAll(int socket, char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::recv(socket, data + done, size - done, 0);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the peer closed; any failure other than EINTR also ends the read.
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
    // The path fits together with its terminator.
    if (path.size() < sizeof(address.sun_path)) {
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        return action(address);
    }
    std::size_t slash = path.rfind('/');
    // Example: /a/b/s.sock gives folder /a/b and name s.sock; /s.sock gives folder /; a path
    // without a slash uses the current folder.
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    detail::UniqueFd folderHandle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folderHandle) return -1;
    // The alias stays short however deep the folder is, because it names the folder by descriptor
    // number, as in /proc/self/fd/5/s.sock.
    std::string alias = "/proc/self/fd/" + std::to_string(folderHandle.get()) + "/" + name;
    if (alias.size() >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, alias.c_str(), alias.size() + 1);
    int result = action(address);
    // errno is saved around closing the folder handle so the caller sees the error left by bind or
    // connect.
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
    // The header is the body's length as a little-endian u32.
    header.u32(static_cast<std::uint32_t>(body.size()));
    return writeAll(socket, header.body().data(), header.body().size()) && writeAll(socket, body.data(), body.size());
}

std::optional<std::string> readFrame(int socket) {
    char header[4];
    std::size_t got = readAll(socket, header, sizeof header);
    // Only a close before any header byte counts as a normal end; a close inside the header or the
    // body is a protocol error.
    if (got == 0) return std::nullopt;
    if (got < sizeof header) throw ProtocolError("connection closed inside a message");
    std::uint32_t size = MessageReader(std::string(header, sizeof header)).u32();
    if (size > MAX_FRAME_SIZE) throw ProtocolError("message too large");
    // The body is allocated only after the size check.
    std::string body(size, '\0');
    if (readAll(socket, body.data(), size) < size) throw ProtocolError("connection closed inside a message");
    return body;
}

detail::UniqueFd connectUnixSocket(const std::string& path) {
    detail::UniqueFd handle = newSocket();
    if (!handle) return handle;
    int result = withSocketAddress(path, [&handle](const sockaddr_un& address) {
        int status;
        // connect is retried when a signal interrupts it.
        do {
            status = ::connect(handle.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } while (status < 0 && errno == EINTR);
        return status;
    });
    // On failure the socket is closed with errno kept for the caller.
    return result < 0 ? failed(handle) : std::move(handle);
}

detail::UniqueFd listenUnixSocket(const std::string& path, int backlog) {
    detail::UniqueFd handle = newSocket();
    if (!handle) return handle;
    int result = withSocketAddress(path, [&handle](const sockaddr_un& address) {
        return ::bind(handle.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    });
    // A bind or listen failure closes the socket, keeping errno.
    if (result < 0 || ::listen(handle.get(), backlog) < 0) return failed(handle);
    return handle;
}

std::string daemonSocketPath(const std::string& machineFolder) { return machineFolder + "/" + DAEMON_SOCKET_FILE; }

std::string daemonLockPath(const std::string& machineFolder) { return machineFolder + "/" + DAEMON_LOCK_FILE; }

}  // namespace os::protocol
