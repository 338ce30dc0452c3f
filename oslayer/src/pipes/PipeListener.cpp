#include "pipes/PipeListener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/HostErrors.h"
#include "os/Errors.h"
#include "os/Pipes.h"
#include "os/Threads.h"
#include "pipes/PipeAdmission.h"

namespace os::detail {

namespace {

// Every account may connect; the pipe's descriptor, or the server itself, decides who is served.
constexpr mode_t EVERYONE_MAY_CONNECT = 0666;

// One connection waits in the backlog; the next is refused as busy.
constexpr int ONE_WAITING_CLIENT = 0;

UniqueFd acceptWaiting(int socket) {
    return UniqueFd(::accept4(socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
}

// Waits until `fd` is readable, as accept waits for its client: 0 when it is.
DWORD waitForClient(int fd, bool mayWait, StopSignals stops) {
    switch (waitForFd(fd, POLLIN, stops, mayWait ? WAIT_WITHOUT_LIMIT : 0)) {
    case WaitOutcome::Ready: return ERROR_SUCCESS;
    case WaitOutcome::TimedOut: return ERROR_IO_PENDING;
    case WaitOutcome::Cancelled: return ERROR_OPERATION_ABORTED;
    case WaitOutcome::Aborted: break;
    }
    return ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace

DWORD PipeListener::open(const std::shared_ptr<const PipeFolder>& folder, const PipeName& name,
                         const std::optional<AccessDescriptor>& descriptor, std::shared_ptr<PipeListener>& out) {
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
    std::shared_ptr<PipeListener> listener(new PipeListener(folder, name, std::move(socket), descriptor));
    if (!listener->retired_.valid() || !listener->admissionDone_.valid()) return ERROR_NOT_ENOUGH_MEMORY;
    if (descriptor) {
        try {
            listener->admitting_ = startThread("pipe-admission", [raw = listener.get()] { raw->admitClients(); });
        } catch (const std::system_error&) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    out = std::move(listener);
    return ERROR_SUCCESS;
}

PipeListener::~PipeListener() { retire(); }

DWORD PipeListener::accept(bool mayWait, int cancelFd, std::shared_ptr<PipeConnection>& out) {
    if (descriptor_) return takeAdmitted(mayWait, cancelFd, out);
    if (DWORD waited = waitForClient(socket_.get(), mayWait, StopSignals{retired_.fd(), cancelFd})) return waited;
    // Refuse later clients before taking this one, so that none of them connects to a listener that
    // is about to go.
    ::shutdown(socket_.get(), SHUT_RDWR);
    UniqueFd client = acceptWaiting(socket_.get());
    if (!client) return win32ErrorFromErrno(errno);
    out = PipeConnection::adopt(std::move(client));
    return out ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

void PipeListener::admitClients() {
    for (;;) {
        if (waitForFd(socket_.get(), POLLIN, StopSignals{retired_.fd(), -1}, WAIT_WITHOUT_LIMIT) != WaitOutcome::Ready)
            return;
        UniqueFd client = acceptWaiting(socket_.get());
        if (!client) {
            if (removed_) return;
            if (errno == EAGAIN || errno == ECONNABORTED || errno == EINTR) continue;
            return holdAdmitted(nullptr, win32ErrorFromErrno(errno));
        }
        if (!admitClient(client.get(), *descriptor_, retired_.fd())) continue;
        // The instance is taken: clients that connected meanwhile are closed unanswered and find the
        // pipe busy.
        stopListening();
        while (acceptWaiting(socket_.get())) {
        }
        std::shared_ptr<PipeConnection> connection = PipeConnection::adopt(std::move(client));
        return holdAdmitted(connection, connection ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    }
}

void PipeListener::holdAdmitted(std::shared_ptr<PipeConnection> client, DWORD failure) {
    PlainLock guard(admittedMutex_);
    admitted_ = std::move(client);
    admissionFailure_ = failure;
    admissionDone_.raise();
}

DWORD PipeListener::takeAdmitted(bool mayWait, int cancelFd, std::shared_ptr<PipeConnection>& out) {
    if (DWORD waited = waitForClient(admissionDone_.fd(), mayWait, StopSignals{retired_.fd(), cancelFd}))
        return waited;
    PlainLock guard(admittedMutex_);
    if (admissionFailure_ != ERROR_SUCCESS) return admissionFailure_;
    out = std::move(admitted_);
    return out ? ERROR_SUCCESS : ERROR_PIPE_NOT_CONNECTED;
}

void PipeListener::stopListening() {
    if (removed_.exchange(true)) return;
    ::shutdown(socket_.get(), SHUT_RDWR);
    ::unlinkat(folder_->fd(), name_.socketFile().c_str(), 0);
}

void PipeListener::retire() {
    stopListening();
    retired_.raise();
    if (admitting_.joinable()) admitting_.join();
    PlainLock guard(admittedMutex_);
    admitted_.reset();
}

}  // namespace os::detail
