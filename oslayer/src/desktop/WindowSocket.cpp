/*
 * Binds the process's window socket and turns each datagram it receives into a message queued for
 * one of the process's windows. open must succeed before deliverNext reads from the socket.
 * postedMessageDatagram encodes messages for senders, and through datagramSize it also fixes the
 * only length a received datagram may have.
 */
#include "desktop/WindowSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "base/DesktopEntry.h"
#include "machine-core/SessionFolder.h"

namespace os::detail {

namespace {

constexpr uid_t SYSTEM_ACCOUNT = 0;
constexpr mode_t WINDOW_FOLDER_MODE = 0700;
constexpr mode_t WINDOW_SOCKET_MODE = 0600;

// The encoded size of a default message, computed once. Since the datagram holds values only,
// every message encodes to this size.
std::size_t datagramSize() {
    static const std::size_t size = postedMessageDatagram(protocol::PostedMessage{}).size();
    return size;
}

}  // namespace

std::string postedMessageDatagram(const protocol::PostedMessage& message) {
    protocol::MessageWriter writer;
    protocol::PostedMessage copy = message;
    writer(copy);
    return writer.body();
}

bool WindowSocket::open(const std::string& sessionFolder) {
    const std::string folder = sessionFolder + "/" + protocol::WINDOW_SOCKETS_FOLDER;
    // Only the process that creates the folder hands it to the session account; a folder that
    // already exists is used as it is.
    if (::mkdir(folder.c_str(), WINDOW_FOLDER_MODE) == 0) {
        UniqueFd handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (handle) giveToSessionAccount(sessionFolder, handle.get());
    } else if (errno != EEXIST) {
        return false;
    }
    const std::string path = protocol::windowSocketPath(sessionFolder, static_cast<std::uint32_t>(::getpid()));
    ::unlink(path.c_str());
    socket_ = protocol::bindUnixDatagram(path);
    if (!socket_) return false;
    // If setting the socket file's mode fails, the socket is closed and errno from chmod is kept
    // for the caller.
    if (::chmod(path.c_str(), WINDOW_SOCKET_MODE) != 0) {
        int error = errno;
        socket_.reset();
        errno = error;
        return false;
    }
    return true;
}

void WindowSocket::deliverNext() {
    char bytes[64];
    // Room for one control message carrying the sender's credentials, aligned as the CMSG macros
    // require.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec part{bytes, sizeof bytes};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got;
    do {
        // Non-blocking: when nothing is waiting, the call returns at once with an error, which
        // ends deliverNext quietly.
        got = ::recvmsg(socket_.get(), &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return;
    const cmsghdr* credentials = CMSG_FIRSTHDR(&header);
    if (credentials == nullptr || credentials->cmsg_level != SOL_SOCKET || credentials->cmsg_type != SCM_CREDENTIALS)
        return;
    ucred sender{};
    std::memcpy(&sender, CMSG_DATA(credentials), sizeof sender);
    // Only datagrams from this process's own uid, or from uid 0, are taken.
    if (sender.uid != ::getuid() && sender.uid != SYSTEM_ACCOUNT) return;
    // A datagram of any other length, or one cut short to fit the 64-byte buffer, is dropped
    // before decoding.
    if (static_cast<std::size_t>(got) != datagramSize() || (header.msg_flags & MSG_TRUNC) != 0) return;
    protocol::MessageReader reader(std::string(bytes, static_cast<std::size_t>(got)));
    protocol::PostedMessage message;
    try {
        message = protocol::readWhole<protocol::PostedMessage>(reader);
    } catch (const protocol::ProtocolError&) {
        return;
    }
    // The window must belong to this pid, so a datagram cannot post to another process's windows
    // through this socket.
    if (protocol::ownerOfWindow(message.window) != static_cast<std::uint32_t>(::getpid())) return;
    postToWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(message.window)), message.message,
                 static_cast<WPARAM>(message.wParam), static_cast<LPARAM>(message.lParam));
}

}  // namespace os::detail
