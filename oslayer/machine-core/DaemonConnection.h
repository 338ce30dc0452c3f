#pragma once
// One connection to the machine's daemon: a request, then its reply, one at a time.
#include "base/UniqueFd.h"
#include "machine-core/DaemonProcess.h"
#include "os/Types.h"
#include "protocol/Protocol.h"

namespace os::detail {

// The connection broke. `delivered` tells whether the daemon may have received the request (the
// reply was lost) or surely did not (sending failed).
class ConnectionLost : public DaemonUnavailable {
public:
    ConnectionLost(const std::string& what, bool delivered) : DaemonUnavailable(what), delivered(delivered) {}
    bool delivered;
};

class DaemonConnection {
public:
    // Takes over a connected socket.
    explicit DaemonConnection(UniqueFd socket) : socket_(std::move(socket)) {}

    // Sends the request and waits for its reply: returns the reply's status, and `reply` reads the
    // reply's fields. Throws ConnectionLost.
    DWORD call(const protocol::MessageWriter& request, protocol::MessageReader& reply);

private:
    UniqueFd socket_;
};

}  // namespace os::detail
