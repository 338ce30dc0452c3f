/*
 * Runs one round of listening for a pipe instance. Without a descriptor, accept waits on the
 * socket itself, parks it, then takes the waiting client. With a descriptor, open starts a thread
 * that accepts and checks clients, stores the outcome under admittedMutex_ and raises
 * admissionDone_; accept then waits on that signal instead. retired_ ends every wait on both
 * paths, and retire joins the thread before it drops anything held.
 */
#include "pipes/PipeListener.h"

#include <poll.h>

#include <cerrno>
#include <system_error>

#include "base/HostErrors.h"
#include "os/Errors.h"
#include "os/Pipes.h"
#include "os/Threads.h"
#include "pipes/PipeAdmission.h"

namespace os::detail {

namespace {

// Waits until `fd` is readable, as accept waits for its client: 0 when it is.
DWORD waitForClient(int fd, bool mayWait, StopSignals stops) {
    // With mayWait false the poll has no time to wait, so TimedOut means no client is there yet
    // and becomes ERROR_IO_PENDING.
    switch (waitForFd(fd, POLLIN, stops, mayWait ? WAIT_WITHOUT_LIMIT : 0)) {
    case WaitOutcome::Ready: return ERROR_SUCCESS;
    case WaitOutcome::TimedOut: return ERROR_IO_PENDING;
    case WaitOutcome::Cancelled: return ERROR_OPERATION_ABORTED;
    case WaitOutcome::Aborted: break;
    }
    // Aborted means retired_ was raised: the listener is retiring.
    return ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace

DWORD PipeListener::open(const std::shared_ptr<PipeListeningSocket>& socket,
                         const std::optional<AccessDescriptor>& descriptor, std::shared_ptr<PipeListener>& out) {
    std::shared_ptr<PipeListener> listener(new PipeListener(socket, descriptor));
    // A WakeSignal that could not be made leaves the listener unable to end its waits.
    if (!listener->retired_.valid() || !listener->admissionDone_.valid()) return ERROR_NOT_ENOUGH_MEMORY;
    // Publishing moves the parked socket file to the pipe's name, so clients can find the pipe
    // before any client is taken.
    if (DWORD failed = socket->publish()) return failed;
    if (descriptor) {
        try {
            // The thread holds a raw pointer. This is sound because the destructor calls retire,
            // which joins the thread before the object goes.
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
    if (DWORD waited = waitForClient(socket_->fd(), mayWait, StopSignals{retired_.fd(), cancelFd})) return waited;
    // Parked before this one is taken, so that later clients find the pipe busy rather than wait in
    // the backlog of a taken instance.
    stopListening();
    UniqueFd client = acceptWaiting(socket_->fd());
    // The errno of the failed accept4 becomes the result, for instance when the client left
    // between the poll and the accept.
    if (!client) return win32ErrorFromErrno(errno);
    out = PipeConnection::adopt(std::move(client));
    return out ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

void PipeListener::admitClients() {
    for (;;) {
        if (waitForFd(socket_->fd(), POLLIN, StopSignals{retired_.fd(), -1}, WAIT_WITHOUT_LIMIT) != WaitOutcome::Ready)
            return;
        UniqueFd client = acceptWaiting(socket_->fd());
        if (!client) {
            // removed_ set here means retire has started; the thread ends without storing a
            // failure.
            if (removed_) return;
            // Errors that pass with time are retried; any other ends admission with that failure,
            // stored for the server.
            if (errno == EAGAIN || errno == ECONNABORTED || errno == EINTR) continue;
            return holdAdmitted(nullptr, win32ErrorFromErrno(errno));
        }
        // A refused client's socket is closed as client goes out of scope at continue.
        if (!admitClient(client.get(), *descriptor_, retired_.fd())) continue;
        // The instance is taken: clients that connected meanwhile are closed unanswered and find the
        // pipe busy.
        stopListening();
        socket_->dropWaitingClients();
        std::shared_ptr<PipeConnection> connection = PipeConnection::adopt(std::move(client));
        // admissionDone_ is raised on failure too, so a server waiting in takeAdmitted always
        // wakes.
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
    // After the client has been taken, or after retire reset it, admitted_ is null and the result
    // is ERROR_PIPE_NOT_CONNECTED.
    return out ? ERROR_SUCCESS : ERROR_PIPE_NOT_CONNECTED;
}

void PipeListener::stopListening() {
    // The exchange lets the socket be parked once, even when accept, the admitting thread and
    // retire all call this.
    if (removed_.exchange(true)) return;
    socket_->park();
}

void PipeListener::retire() {
    stopListening();
    retired_.raise();
    // The join comes before the clean-up below, so the thread no longer accepts clients or stores
    // one once they are dropped.
    if (admitting_.joinable()) admitting_.join();
    socket_->dropWaitingClients();
    PlainLock guard(admittedMutex_);
    admitted_.reset();
}

}  // namespace os::detail
