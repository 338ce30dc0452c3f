/*
 * Sends one framed request to the daemon and reads its reply, the status first.
 */
#include "DaemonConnection.h"

#include <unistd.h>

namespace os::detail {

DaemonConnection::~DaemonConnection() { ::close(socket_); }

DWORD DaemonConnection::call(const protocol::MessageWriter& request, protocol::MessageReader& reply) {
    // The flag passed to ConnectionLost is false only here, where the request never reached the
    // socket.
    if (!protocol::writeFrame(socket_, request.body())) throw ConnectionLost("the daemon has gone", false);
    try {
        std::optional<std::string> body = protocol::readFrame(socket_);
        if (!body) throw ConnectionLost("the daemon went away before it answered", true);
        reply = protocol::MessageReader(std::move(*body));
        // The leading u32 of every reply is its Win32 status; the reader is left at the reply's
        // own fields.
        return reply.u32();
    } catch (const protocol::ProtocolError& error) {
        throw ConnectionLost(std::string("broken answer from the daemon: ") + error.what(), true);
    }
}

}  // namespace os::detail
