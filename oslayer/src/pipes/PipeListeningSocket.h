#pragma once
// The listening socket of a pipe's server end, made once and kept for the end's life. It listens at
// the pipe's socket file while the instance is free for a client (published) and waits under the
// pipe's next-socket name while it is not (parked), so that clients then find the pipe busy. Moving
// the file is all a new round of listening costs.
//
// A client that looked the file up just before it was parked may still reach the socket's backlog;
// such a client was never taken, and it is dropped when the socket is published again, or the
// listener retires, or the end is closed.
#include <atomic>
#include <memory>

#include "foundation/UniqueFd.h"
#include "pipes/PipeFolder.h"
#include "pipes/PipeName.h"

namespace os::detail {

class PipeListeningSocket {
public:
    // Binds and listens under the pipe's next-socket name, parked. 0 or the host's failure.
    static DWORD make(const std::shared_ptr<const PipeFolder>& folder, const PipeName& name,
                      std::shared_ptr<PipeListeningSocket>& out);
    // Stops listening for good and removes its file.
    ~PipeListeningSocket();
    PipeListeningSocket(const PipeListeningSocket&) = delete;
    PipeListeningSocket& operator=(const PipeListeningSocket&) = delete;

    int fd() const { return socket_.get(); }

    // Drops the clients that reached the backlog while parked, then moves the file into place; it
    // replaces a file left by a server that died in one step. 0 or the host's failure.
    DWORD publish();
    // Moves the file out of the clients' way. Only the holder of the name's lock calls these, one at
    // a time.
    void park();
    // Closes the connections waiting in the backlog unanswered.
    void dropWaitingClients();

private:
    PipeListeningSocket(std::shared_ptr<const PipeFolder> folder, PipeName name, UniqueFd socket)
        : folder_(std::move(folder)), name_(std::move(name)), socket_(std::move(socket)) {}

    std::shared_ptr<const PipeFolder> folder_;
    const PipeName name_;
    UniqueFd socket_;
    std::atomic<bool> published_{false};  // moved between the server's threads, one at a time
};

// Takes a connection waiting in a listening socket's backlog, without waiting; none (errno set) when
// none waits.
UniqueFd acceptWaiting(int socket);

}  // namespace os::detail
