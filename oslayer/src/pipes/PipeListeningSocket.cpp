#include "pipes/PipeListeningSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/HostErrors.h"
#include "os/Errors.h"

namespace os::detail {

namespace {

// Every account may connect; the pipe's descriptor, or the server itself, decides who is served.
constexpr mode_t EVERYONE_MAY_CONNECT = 0666;

// One connection waits in the backlog; the next is refused as busy.
constexpr int ONE_WAITING_CLIENT = 0;

}  // namespace

UniqueFd acceptWaiting(int socket) {
    return UniqueFd(::accept4(socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
}

DWORD PipeListeningSocket::make(const std::shared_ptr<const PipeFolder>& folder, const PipeName& name,
                                std::shared_ptr<PipeListeningSocket>& out) {
    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) return win32ErrorFromErrno(errno);
    const std::string parked = name.nextSocketFile();
    ::unlinkat(folder->fd(), parked.c_str(), 0);
    sockaddr_un address = folder->address(parked);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return win32ErrorFromErrno(errno);
    if (::listen(socket.get(), ONE_WAITING_CLIENT) != 0 ||
        ::fchmodat(folder->fd(), parked.c_str(), EVERYONE_MAY_CONNECT, 0) != 0) {
        DWORD failure = win32ErrorFromErrno(errno);
        ::unlinkat(folder->fd(), parked.c_str(), 0);
        return failure;
    }
    out.reset(new PipeListeningSocket(folder, name, std::move(socket)));
    return ERROR_SUCCESS;
}

PipeListeningSocket::~PipeListeningSocket() {
    ::shutdown(socket_.get(), SHUT_RDWR);
    const std::string file = published_ ? name_.socketFile() : name_.nextSocketFile();
    ::unlinkat(folder_->fd(), file.c_str(), 0);
}

DWORD PipeListeningSocket::publish() {
    if (published_) return ERROR_SUCCESS;
    dropWaitingClients();
    if (::renameat(folder_->fd(), name_.nextSocketFile().c_str(), folder_->fd(), name_.socketFile().c_str()) != 0)
        return win32ErrorFromErrno(errno);
    published_ = true;
    return ERROR_SUCCESS;
}

void PipeListeningSocket::park() {
    if (!published_) return;
    // A file that cannot be moved is removed: clients must find the pipe busy. The next publish then
    // fails and the server learns of it.
    if (::renameat(folder_->fd(), name_.socketFile().c_str(), folder_->fd(), name_.nextSocketFile().c_str()) != 0)
        ::unlinkat(folder_->fd(), name_.socketFile().c_str(), 0);
    published_ = false;
}

void PipeListeningSocket::dropWaitingClients() {
    while (acceptWaiting(socket_.get())) {
    }
}

}  // namespace os::detail
