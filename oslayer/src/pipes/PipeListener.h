#pragma once
// One round of listening of a pipe instance: the server end's SOCK_SEQPACKET socket, published at
// the pipe's socket file (PipeListeningSocket.h), takes one client. Its backlog holds one
// connection, so a second client that arrives before the server has taken the first finds the pipe
// busy; once a client is taken, the listener stops and the socket is parked, so that later clients
// find the pipe busy until the server listens again.
//
// A listener of a pipe made with a security descriptor admits its client itself: a thread of its own
// accepts each client as it connects and answers its request for admission (PipeAdmission.h), so
// that a client learns at once whether it may open the pipe, whether or not the server is waiting
// for it yet. Refused clients are closed and the listener goes on; the first admitted one is held
// for the server, and the listener stops.
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "base/AccessDescriptor.h"
#include "base/FdWait.h"
#include "os/PlainMutex.h"
#include "pipes/PipeConnection.h"
#include "pipes/PipeListeningSocket.h"

namespace os::detail {

class PipeListener {
public:
    // Publishes the end's socket, admitting clients by `descriptor` when there is one.
    static DWORD open(const std::shared_ptr<PipeListeningSocket>& socket,
                      const std::optional<AccessDescriptor>& descriptor, std::shared_ptr<PipeListener>& out);
    ~PipeListener();
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    // Takes the client that has connected (been admitted). With `mayWait` false and no client there,
    // ERROR_IO_PENDING. A retired listener gives ERROR_PIPE_NOT_CONNECTED, a cancel
    // ERROR_OPERATION_ABORTED. After a client was taken the listener takes no other.
    DWORD accept(bool mayWait, int cancelFd, std::shared_ptr<PipeConnection>& out);

    // Stops listening and parks the socket: clients find the pipe busy, a client that had connected
    // but was not taken is dropped, and waits in accept end. Only the holder of the name's lock
    // calls this, while no other listener of the name exists.
    void retire();

private:
    PipeListener(std::shared_ptr<PipeListeningSocket> socket, const std::optional<AccessDescriptor>& descriptor)
        : socket_(std::move(socket)), descriptor_(descriptor) {}

    // Parks the socket, once, so that later clients find the pipe busy.
    void stopListening();
    // The admitting thread: answers clients until one is admitted or the listener retires.
    void admitClients();
    void holdAdmitted(std::shared_ptr<PipeConnection> client, DWORD failure);
    DWORD takeAdmitted(bool mayWait, int cancelFd, std::shared_ptr<PipeConnection>& out);

    const std::shared_ptr<PipeListeningSocket> socket_;
    WakeSignal retired_;
    std::atomic<bool> removed_{false};

    const std::optional<AccessDescriptor> descriptor_;
    PlainMutex admittedMutex_;
    std::shared_ptr<PipeConnection> admitted_ GUARDED_BY(admittedMutex_);  // the admitted client until the server takes it
    DWORD admissionFailure_ GUARDED_BY(admittedMutex_) = 0;                // why the admitting thread ended without a client
    WakeSignal admissionDone_;
    std::thread admitting_;
};

}  // namespace os::detail
