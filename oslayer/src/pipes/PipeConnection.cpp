#include "pipes/PipeConnection.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/HostErrors.h"
#include "os/Errors.h"
#include "os/Pipes.h"

namespace os::detail {

namespace {

// A packet can be no larger than the sender's buffer. The privileged request may pass the host's
// ceiling (net.core.wmem_max); an ordinary one is cut down to it, which still leaves twice that
// ceiling (at least 400 KiB on a default host) for one message.
constexpr int SEND_BUFFER_BYTES = 4 * 1024 * 1024;


void enlargeSendBuffer(int socket) {
    int size = SEND_BUFFER_BYTES;
    if (::setsockopt(socket, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size) != 0)
        ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

DWORD failureOfSend(int error) {
    switch (error) {
    case EPIPE:
    case ECONNRESET: return ERROR_NO_DATA;
    case EMSGSIZE:  // larger than the send buffer
    case ENOBUFS:   // too large for the host to hold in one piece
        return ERROR_NOT_ENOUGH_QUOTA;
    default: return win32ErrorFromErrno(error);
    }
}

}  // namespace

std::shared_ptr<PipeConnection> PipeConnection::adopt(UniqueFd socket) {
    enlargeSendBuffer(socket.get());
    PeerCredentials peer;
    if (!peerOf(socket.get(), peer)) return nullptr;
    std::shared_ptr<PipeConnection> connection(new PipeConnection(std::move(socket), peer));
    if (!connection->aborted_.valid()) return nullptr;
    return connection;
}

bool PipeConnection::peerOf(int socket, PeerCredentials& out) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    out = PeerCredentials{credentials.pid, credentials.uid};
    return true;
}

DWORD PipeConnection::waitFor(short events, int cancelFd) {
    switch (waitForFd(socket_.get(), events, StopSignals{aborted_.fd(), cancelFd}, WAIT_WITHOUT_LIMIT)) {
    case WaitOutcome::Ready: return ERROR_SUCCESS;
    case WaitOutcome::Cancelled: return ERROR_OPERATION_ABORTED;
    default: return ERROR_PIPE_NOT_CONNECTED;
    }
}

DWORD PipeConnection::takeFromRest(char* buffer, DWORD size) {
    auto count = static_cast<DWORD>(std::min<std::size_t>(size, restSize()));
    if (count > 0) std::memcpy(buffer, rest_.data() + restOffset_, count);
    restOffset_ += count;
    if (restSize() == 0) {
        rest_.clear();
        restOffset_ = 0;
    }
    return count;
}

DWORD PipeConnection::receiveMessage(char* buffer, DWORD size, DWORD& copied) {
    copied = 0;
    ssize_t length = ::recv(socket_.get(), nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (length < 0) return wouldBlock(errno) ? ERROR_IO_PENDING : win32ErrorFromErrno(errno);
    // No empty message is ever sent, so an empty packet is the end of the connection.
    if (length == 0) return ERROR_BROKEN_PIPE;
    if (static_cast<std::size_t>(length) <= size) {
        ssize_t received = ::recv(socket_.get(), buffer, size, MSG_DONTWAIT);
        if (received < 0) return win32ErrorFromErrno(errno);
        copied = static_cast<DWORD>(received);
        return ERROR_SUCCESS;
    }
    rest_.resize(static_cast<std::size_t>(length));
    restOffset_ = 0;
    ssize_t received = ::recv(socket_.get(), rest_.data(), rest_.size(), MSG_DONTWAIT);
    if (received < 0) {
        rest_.clear();
        return win32ErrorFromErrno(errno);
    }
    rest_.resize(static_cast<std::size_t>(received));
    copied = takeFromRest(buffer, size);
    return ERROR_SUCCESS;
}

DWORD PipeConnection::read(void* buffer, DWORD size, bool messageMode, bool mayWait, int cancelFd, DWORD& done) {
    done = 0;
    // The wait happens outside the lock, so that a peek is never held up by a read in progress.
    for (;;) {
        DWORD result = readWaiting(static_cast<char*>(buffer), size, messageMode, done);
        if (result != ERROR_IO_PENDING) return result;
        if (!mayWait) return ERROR_IO_PENDING;
        if (DWORD stopped = waitFor(POLLIN, cancelFd)) return stopped;
    }
}

DWORD PipeConnection::readWaiting(char* buffer, DWORD size, bool messageMode, DWORD& done) {
    PlainLock guard(readMutex_);
    if (restSize() > 0) {
        done = takeFromRest(buffer, size);
    } else if (DWORD result = receiveMessage(buffer, size, done)) {
        return result;
    }
    if (messageMode) return restSize() > 0 ? ERROR_MORE_DATA : ERROR_SUCCESS;
    while (done < size && restSize() == 0) {
        DWORD copied = 0;
        if (receiveMessage(buffer + done, size - done, copied) != ERROR_SUCCESS) break;
        done += copied;
    }
    return ERROR_SUCCESS;
}

DWORD PipeConnection::write(const void* buffer, DWORD size, bool mayWait, int cancelFd, DWORD& done) {
    PlainLock guard(writeMutex_);
    done = 0;
    if (size == 0) return ERROR_SUCCESS;
    for (;;) {
        // A packet goes whole or not at all.
        ssize_t sent = ::send(socket_.get(), buffer, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            done = static_cast<DWORD>(sent);
            return ERROR_SUCCESS;
        }
        if (!wouldBlock(errno)) return failureOfSend(errno);
        if (!mayWait) return ERROR_IO_PENDING;
        if (DWORD stopped = waitFor(POLLOUT, cancelFd)) return stopped;
    }
}

DWORD PipeConnection::drain(int milliseconds) {
    int unread = 0;
    if (::ioctl(socket_.get(), SIOCOUTQ, &unread) != 0) return win32ErrorFromErrno(errno);
    if (unread == 0) return ERROR_SUCCESS;
    if (milliseconds == 0) return ERROR_TIMEOUT;
    // Every message the peer takes off its socket wakes the writers' side of this one. The socket is
    // always writable, so only an edge-triggered watch tells those wakes apart; it is made before the
    // next look, so that no read after the look goes unseen.
    UniqueFd watch(::epoll_create1(EPOLL_CLOEXEC));
    if (!watch) return win32ErrorFromErrno(errno);
    epoll_event wanted{};
    wanted.events = EPOLLOUT | EPOLLET;
    if (::epoll_ctl(watch.get(), EPOLL_CTL_ADD, socket_.get(), &wanted) != 0) return win32ErrorFromErrno(errno);
    epoll_event seen{};
    // The socket's writability, reported once when the watch begins, says nothing yet.
    ::epoll_wait(watch.get(), &seen, 1, 0);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (::ioctl(socket_.get(), SIOCOUTQ, &unread) != 0) return win32ErrorFromErrno(errno);
        if (unread == 0) return ERROR_SUCCESS;
        int left = WAIT_WITHOUT_LIMIT;
        if (milliseconds >= 0) {
            left = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left <= 0) return ERROR_TIMEOUT;
        }
        switch (waitForFd(watch.get(), POLLIN, StopSignals{aborted_.fd(), -1}, left)) {
        case WaitOutcome::Aborted: return ERROR_PIPE_NOT_CONNECTED;
        case WaitOutcome::Ready: ::epoll_wait(watch.get(), &seen, 1, 0); break;
        default: break;
        }
    }
}

DWORD PipeConnection::waitForBytes(int milliseconds, DWORD& total) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        DWORD copied = 0, leftOfMessage = 0;
        if (DWORD failed = peek(nullptr, 0, copied, total, leftOfMessage)) return failed;
        if (total > 0) return ERROR_SUCCESS;
        int left = WAIT_WITHOUT_LIMIT;
        if (milliseconds >= 0) {
            left = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left <= 0) return ERROR_SUCCESS;
        }
        // A hang-up wakes the wait too; the next peek tells it.
        if (waitForFd(socket_.get(), POLLIN, StopSignals{aborted_.fd(), -1}, left) == WaitOutcome::Aborted)
            return ERROR_PIPE_NOT_CONNECTED;
    }
}

DWORD PipeConnection::peek(void* buffer, DWORD size, DWORD& copied, DWORD& total, DWORD& leftOfMessage) {
    PlainLock guard(readMutex_);
    copied = total = leftOfMessage = 0;
    if (restSize() > 0) {
        copied = static_cast<DWORD>(std::min<std::size_t>(size, restSize()));
        if (copied > 0) std::memcpy(buffer, rest_.data() + restOffset_, copied);
        leftOfMessage = static_cast<DWORD>(restSize() - copied);
    } else {
        ssize_t length = ::recv(socket_.get(), buffer, size, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (length < 0 && !wouldBlock(errno)) return win32ErrorFromErrno(errno);
        if (length == 0) return ERROR_BROKEN_PIPE;
        if (length > 0) {
            copied = static_cast<DWORD>(std::min<ssize_t>(length, size));
            leftOfMessage = static_cast<DWORD>(length) - copied;
        }
    }
    // Counted after the peek, so that the total includes the message peeked at.
    int waiting = 0;
    if (::ioctl(socket_.get(), SIOCINQ, &waiting) != 0) return win32ErrorFromErrno(errno);
    total = static_cast<DWORD>(restSize() + static_cast<std::size_t>(waiting));
    return ERROR_SUCCESS;
}

bool PipeConnection::peerClosed() const {
    pollfd entry{socket_.get(), POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP)) != 0;
}

void PipeConnection::abort() { aborted_.raise(); }

}  // namespace os::detail
