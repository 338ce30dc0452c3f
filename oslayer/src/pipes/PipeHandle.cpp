/*
 * Gives a pipe handle its Windows behaviour on top of PipeListener and PipeConnection. Each
 * operation checks the end's mode, takes a copy of the current connection under mutex_, and passes
 * a step lambda to perform. perform runs the step directly, or tries it once without waiting and
 * hands it to background_ when it would wait. A server end goes from listener to connection in
 * takeClient, and back to neither in disconnect. connecting_ marks a connect in progress. Lambdas
 * hold shared_ptr copies, so a background step keeps its connection or listener alive after a
 * disconnect drops them.
 */
#include "pipes/PipeHandle.h"

#include "base/Overlapped.h"
#include "os/Errors.h"
#include "os/Pipes.h"

namespace os::detail {

std::shared_ptr<PipeHandle> PipeHandle::server(ServerParts parts, const PipeEndMode& mode) {
    std::shared_ptr<PipeHandle> handle(new PipeHandle(true, mode, std::move(parts.listener), nullptr));
    handle->lock_ = std::move(parts.lock);
    handle->socket_ = std::move(parts.socket);
    handle->descriptor_ = parts.descriptor;
    return handle;
}

std::shared_ptr<PipeHandle> PipeHandle::client(std::shared_ptr<PipeConnection> connection, const PipeEndMode& mode) {
    return std::shared_ptr<PipeHandle>(new PipeHandle(false, mode, nullptr, std::move(connection)));
}

PipeHandle::~PipeHandle() {
    // Background steps are cancelled first; only then is the listener retired and the connection
    // aborted, under the mutex.
    background_.cancelAll();
    PlainLock guard(mutex_);
    if (listener_) listener_->retire();
    if (connection_) connection_->abort();
}

DWORD PipeHandle::perform(OVERLAPPED* overlapped, DWORD& done, const Step& step) {
    done = 0;
    if (overlapped == nullptr) {
        // Without the record an overlapped handle could not report when the operation ends.
        if (mode_.overlapped) return ERROR_INVALID_PARAMETER;
        // A plain call may wait as long as it takes; with cancelFd -1 only an abort of the
        // connection or listener ends it.
        return step(true, -1, done);
    }
    beginOverlapped(*overlapped);
    // A non-overlapped handle runs the step to the end here even with a record. An overlapped one
    // tries without waiting and moves to the background only when that gives ERROR_IO_PENDING.
    DWORD result = step(!mode_.overlapped, -1, done);
    if (result == ERROR_IO_PENDING) {
        result = background_.start(*overlapped, [step](int cancelFd, DWORD& done) { return step(true, cancelFd, done); });
        if (result == ERROR_IO_PENDING) return result;
    }
    // ERROR_MORE_DATA is reported like success: the buffer was filled and the rest of the message
    // stays for the next read.
    completeOverlapped(*overlapped, result, done, result == ERROR_SUCCESS || result == ERROR_MORE_DATA);
    return result;
}

std::shared_ptr<PipeConnection> PipeHandle::currentConnection() const {
    // The copy is taken under the mutex, so the caller keeps using the connection even if
    // disconnect resets connection_ meanwhile.
    PlainLock guard(mutex_);
    return connection_;
}

DWORD PipeHandle::read(void* buffer, DWORD size, DWORD& done, OVERLAPPED* overlapped) {
    done = 0;
    if (!mode_.canRead) return ERROR_ACCESS_DENIED;
    auto connection = currentConnection();
    if (!connection) return ERROR_PIPE_NOT_CONNECTED;
    // The read mode is fixed when the read starts; a later setReadMode does not change a read
    // already in the background.
    const bool messageMode = messageRead_;
    return perform(overlapped, done, [connection, buffer, size, messageMode](bool mayWait, int cancelFd, DWORD& done) {
        return connection->read(buffer, size, messageMode, mayWait, cancelFd, done);
    });
}

DWORD PipeHandle::write(const void* buffer, DWORD size, DWORD& done, OVERLAPPED* overlapped) {
    done = 0;
    if (!mode_.canWrite) return ERROR_ACCESS_DENIED;
    auto connection = currentConnection();
    if (!connection) return ERROR_PIPE_NOT_CONNECTED;
    return perform(overlapped, done, [connection, buffer, size](bool mayWait, int cancelFd, DWORD& done) {
        return connection->write(buffer, size, mayWait, cancelFd, done);
    });
}

DWORD PipeHandle::flush() { return drain(WAIT_WITHOUT_LIMIT); }

DWORD PipeHandle::drain(int milliseconds) {
    if (!mode_.canWrite) return ERROR_ACCESS_DENIED;
    auto connection = currentConnection();
    if (!connection) return ERROR_PIPE_NOT_CONNECTED;
    return connection->drain(milliseconds);
}

DWORD PipeHandle::cancelIo() {
    background_.cancelAll();
    return ERROR_SUCCESS;
}

DWORD PipeHandle::connect(OVERLAPPED* overlapped) {
    if (!server_) return ERROR_INVALID_FUNCTION;
    if (overlapped == nullptr && mode_.overlapped) return ERROR_INVALID_PARAMETER;
    std::shared_ptr<PipeListener> listener;
    {
        PlainLock guard(mutex_);
        // An end that is still connected reports ERROR_NO_DATA once its client has closed, and
        // ERROR_PIPE_CONNECTED otherwise.
        if (connection_) return connection_->peerClosed() ? ERROR_NO_DATA : ERROR_PIPE_CONNECTED;
        if (connecting_) return ERROR_PIPE_LISTENING;
        if (!listener_) {
            // A listener is made only when needed. After a completed connect or a disconnect
            // listener_ is null, so this publishes a fresh one.
            if (DWORD failed = PipeListener::open(socket_, descriptor_, listener_)) return failed;
        }
        listener = listener_;
        connecting_ = true;
    }
    // A client that connected before the call is connected now; Windows reports that case as 535.
    DWORD early = takeClient(listener, false, -1);
    if (early != ERROR_IO_PENDING) return early == ERROR_SUCCESS ? ERROR_PIPE_CONNECTED : early;
    DWORD done = 0;
    // The lambda captures this; the destructor cancels background steps before the members they
    // touch go away.
    DWORD result = perform(overlapped, done, [this, listener](bool mayWait, int cancelFd, DWORD&) {
        return takeClient(listener, mayWait, cancelFd);
    });
    if (result != ERROR_IO_PENDING) {
        // Finished, or failed to start in the background: no connect is in progress any more.
        PlainLock guard(mutex_);
        // connecting_ is cleared only while listener_ is still the one this call used. After a
        // disconnect, a later connect may have set it for a new listener.
        if (listener_ == listener) connecting_ = false;
    }
    return result;
}

DWORD PipeHandle::takeClient(const std::shared_ptr<PipeListener>& listener, bool mayWait, int cancelFd) {
    std::shared_ptr<PipeConnection> client;
    // accept runs outside the mutex, so disconnect can take the mutex and retire the listener,
    // which ends this wait.
    DWORD result = listener->accept(mayWait, cancelFd, client);
    if (result == ERROR_IO_PENDING) return result;
    PlainLock guard(mutex_);
    // Disconnected or closed while this waited: a client taken meanwhile is dropped.
    if (listener_ != listener) return result == ERROR_SUCCESS ? ERROR_PIPE_NOT_CONNECTED : result;
    connecting_ = false;
    // A cancelled connect leaves the end listening.
    if (result == ERROR_OPERATION_ABORTED) return result;
    // A success or any failure other than a cancel ends this round of listening. The listener is
    // retired and dropped, and a failed round leaves the end disconnected.
    listener_->retire();
    listener_.reset();
    if (result == ERROR_SUCCESS) connection_ = std::move(client);
    return result;
}

DWORD PipeHandle::disconnect() {
    if (!server_) return ERROR_INVALID_FUNCTION;
    {
        PlainLock guard(mutex_);
        if (listener_) listener_->retire();
        listener_.reset();
        // The client's unread messages go with the connection; what this end wrote stays readable
        // by the client until it closes.
        if (connection_) connection_->abort();
        connection_.reset();
        connecting_ = false;
    }
    // Operations on the old connection or listener have been told to end; let them finish, so that
    // the next connect starts afresh.
    background_.finishAll();
    return ERROR_SUCCESS;
}

DWORD PipeHandle::clientCredentials(PeerCredentials& out) const {
    if (!server_) return ERROR_INVALID_FUNCTION;
    auto connection = currentConnection();
    if (!connection) return ERROR_PIPE_NOT_CONNECTED;
    out = connection->peer();
    return ERROR_SUCCESS;
}

DWORD PipeHandle::peek(void* buffer, DWORD size, DWORD& copied, DWORD& total, DWORD& leftOfMessage) {
    if (!mode_.canRead) return ERROR_ACCESS_DENIED;
    auto connection = currentConnection();
    if (!connection) return ERROR_PIPE_NOT_CONNECTED;
    DWORD result = connection->peek(buffer, size, copied, total, leftOfMessage);
    // A byte-type pipe has no message boundaries, so no part of a message is ever reported as
    // left.
    if (!mode_.messageType) leftOfMessage = 0;
    return result;
}

DWORD PipeHandle::waitForBytes(int milliseconds, DWORD& total) {
    total = 0;
    if (!mode_.canRead) return ERROR_ACCESS_DENIED;
    auto connection = currentConnection();
    if (!connection) return ERROR_PIPE_NOT_CONNECTED;
    return connection->waitForBytes(milliseconds, total);
}

DWORD PipeHandle::setReadMode(bool message) {
    // A byte-type pipe cannot be read in message mode. A message-type pipe may be read in either
    // mode.
    if (message && !mode_.messageType) return ERROR_INVALID_PARAMETER;
    messageRead_ = message;
    return ERROR_SUCCESS;
}

}  // namespace os::detail
