#pragma once
// One connection to the machine's daemon: a request, then its reply, one at a time.
#include <utility>

#include "foundation/UniqueFd.h"
#include "machine-core/DaemonProcess.h"
#include "os/Types.h"
#include "protocol/MessageCoding.h"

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

// Sends a request of the protocol's request structs through `connection` (a DaemonConnection, or
// the process's DaemonClient) and reads the reply's fields into `reply` when its status carries
// them. Returns the reply's status; throws what the connection throws, and ProtocolError for a
// reply that does not hold the fields of its kind.
template <class Connection, class Request>
DWORD callDaemon(Connection& connection, Request request, typename Request::Reply& reply) {
    protocol::MessageReader fields{std::string()};
    const DWORD status = connection.call(protocol::requestMessage(request), fields);
    if (protocol::replyCarriesFields<Request>(status)) reply = protocol::readWhole<typename Request::Reply>(fields);
    return status;
}

// The same for a request whose reply carries no fields.
template <class Connection, class Request>
DWORD callDaemon(Connection& connection, Request request) {
    typename Request::Reply none;
    return callDaemon(connection, std::move(request), none);
}

}  // namespace os::detail
