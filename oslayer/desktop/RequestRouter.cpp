/*
 * Reads a body's leading 16-bit kind and calls the handler added for it; until the connection is
 * greeted only the hello kind is let through, and every refusal is a ProtocolError, which the
 * connection turns into a close.
 */
#include "RequestRouter.h"

namespace os::desktop {

void RequestRouter::route(ClientConnection& client, std::string body) const {
    protocol::MessageReader reader(std::move(body));
    const std::uint16_t kind = reader.u16();
    if (!client.greeted() && kind != static_cast<std::uint16_t>(protocol::RequestKind::DesktopHello))
        throw protocol::ProtocolError("a request before the hello");
    auto handler = handlers_.find(kind);
    if (handler == handlers_.end()) throw protocol::ProtocolError("unknown request kind " + std::to_string(kind));
    handler->second(client, reader);
}

}  // namespace os::desktop
