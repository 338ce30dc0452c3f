#include "PipeListener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>

#include "HostErrors.h"
#include "os/Errors.h"
#include "os/Pipes.h"

namespace os::detail {

namespace {

// Every account may connect; a server that cares who its client is asks (Pipes.h).
constexpr mode_t EVERYONE_MAY_CONNECT = 0666;

// One connection waits in the backlog; the next is refused as busy.
constexpr int ONE_WAITING_CLIENT = 0;

}  // namespace

DWORD PipeListener::open(const std::shared_ptr<const PipeFolder>& folder, const PipeName& name,
                         std::shared_ptr<PipeListener>& out) {
    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) return win32ErrorFromErrno(errno);
    const std::string next = name.nextSocketFile();
    ::unlinkat(folder->fd(), next.c_str(), 0);
    sockaddr_un address = folder->address(next);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return win32ErrorFromErrno(errno);
    if (::listen(socket.get(), ONE_WAITING_CLIENT) != 0 ||
        ::fchmodat(folder->fd(), next.c_str(), EVERYONE_MAY_CONNECT, 0) != 0 ||
        ::renameat(folder->fd(), next.c_str(), folder->fd(), name.socketFile().c_str()) != 0) {
        DWORD failure = win32ErrorFromErrno(errno);
        ::unlinkat(folder->fd(), next.c_str(), 0);
        return failure;
    }
    std::shared_ptr<PipeListener> listener(new PipeListener(folder, name, std::move(socket)));
    if (!listener->retired_.valid()) return ERROR_NOT_ENOUGH_MEMORY;
    out = std::move(listener);
    return ERROR_SUCCESS;
}

PipeListener::~PipeListener() { retire(); }

DWORD PipeListener::accept(bool mayWait, int cancelFd, std::shared_ptr<PipeConnection>& out) {
    switch (waitForFd(socket_.get(), POLLIN, StopSignals{retired_.fd(), cancelFd}, mayWait ? WAIT_WITHOUT_LIMIT : 0)) {
    case WaitOutcome::Ready: break;
    case WaitOutcome::TimedOut: return ERROR_IO_PENDING;
    case WaitOutcome::Cancelled: return ERROR_OPERATION_ABORTED;
    case WaitOutcome::Aborted: return ERROR_PIPE_NOT_CONNECTED;
    }
    // Refuse later clients before taking this one, so that none of them connects to a listener that
    // is about to go.
    ::shutdown(socket_.get(), SHUT_RDWR);
    UniqueFd client(::accept4(socket_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client) return win32ErrorFromErrno(errno);
    out = PipeConnection::adopt(std::move(client));
    return out ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

void PipeListener::retire() {
    if (removed_) return;
    removed_ = true;
    ::shutdown(socket_.get(), SHUT_RDWR);
    ::unlinkat(folder_->fd(), name_.socketFile().c_str(), 0);
    retired_.raise();
}

}  // namespace os::detail
