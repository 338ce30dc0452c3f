#pragma once
// The listening side of a pipe instance: a SOCK_SEQPACKET socket at the pipe's socket file that
// takes one client. Its backlog holds one connection, so a second client that arrives before the
// server has taken the first finds the pipe busy; once a client is taken, the listener stops and its
// file goes, so that later clients find the pipe busy until the server listens again.
#include <memory>

#include "FdWait.h"
#include "PipeConnection.h"
#include "PipeFolder.h"
#include "PipeName.h"

namespace os::detail {

class PipeListener {
public:
    // Listens at the pipe's socket file. The socket is bound under the pipe's next-socket name and
    // renamed into place, so that it replaces a file left by a server that died in one step.
    static DWORD open(const std::shared_ptr<const PipeFolder>& folder, const PipeName& name,
                      std::shared_ptr<PipeListener>& out);
    ~PipeListener();

    // Takes the client that has connected. With `mayWait` false and no client there,
    // ERROR_IO_PENDING. A retired listener gives ERROR_PIPE_NOT_CONNECTED, a cancel
    // ERROR_OPERATION_ABORTED. After a client was taken the listener takes no other.
    DWORD accept(bool mayWait, int cancelFd, std::shared_ptr<PipeConnection>& out);

    // Stops listening and removes the socket file: clients find the pipe busy, a client that had
    // connected but was not taken is dropped, and waits in accept end. Only the holder of the name's
    // lock calls this, while no other listener of the name exists.
    void retire();

private:
    PipeListener(std::shared_ptr<const PipeFolder> folder, PipeName name, UniqueFd socket)
        : folder_(std::move(folder)), name_(std::move(name)), socket_(std::move(socket)) {}

    std::shared_ptr<const PipeFolder> folder_;
    const PipeName name_;
    UniqueFd socket_;
    WakeSignal retired_;
    bool removed_ = false;
};

}  // namespace os::detail
