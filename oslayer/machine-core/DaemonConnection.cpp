/*
 * Sends one framed request and reads the framed reply, turning every failure into ConnectionLost.
 */
#include "machine-core/DaemonConnection.h"

namespace os::detail {

DWORD DaemonConnection::call(const protocol::MessageWriter& request, protocol::MessageReader& reply) {
    // Only a failed send proves the daemon never got the request, so only it reports delivered as
    // false.
    if (!protocol::writeFrame(socket_.get(), request.body())) throw ConnectionLost("the daemon has gone", false);
    try {
        std::optional<std::string> body = protocol::readFrame(socket_.get());
        if (!body) throw ConnectionLost("the daemon went away before it answered", true);
        reply = protocol::MessageReader(std::move(*body));
        return reply.u32();
    } catch (const protocol::ProtocolError& error) {
        throw ConnectionLost(std::string("broken answer from the daemon: ") + error.what(), true);
    }
}

}  // namespace os::detail
