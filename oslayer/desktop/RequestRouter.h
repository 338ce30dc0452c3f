#pragma once
// Hands each request a process sends to the code that serves its kind. A kind is served by one
// function, added with its request struct (DesktopRequests.h): a request's function returns the
// Win32 status and fills the reply; a notice's returns nothing and gets no reply. A request that
// does not follow the protocol (an unknown kind, fields left over or missing, a field the serving
// function refuses with ProtocolError, anything before the hello) ends the connection.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "ClientConnection.h"
#include "protocol/DesktopRequests.h"

namespace os::desktop {

class RequestRouter {
public:
    // serve(ClientConnection&, Request&, Request::Reply&) -> DWORD, or for a notice
    // serve(ClientConnection&, Request&) -> void.
    template <class Request, class Serve>
    void add(Serve serve) {
        handlers_[static_cast<std::uint16_t>(Request::KIND)] = [serve](ClientConnection& client,
                                                                      protocol::MessageReader& reader) {
            Request request = protocol::readWhole<Request>(reader);
            if constexpr (protocol::isNotice<Request>) {
                serve(client, request);
            } else {
                typename Request::Reply reply{};
                const DWORD status = serve(client, request, reply);
                protocol::MessageWriter fields;
                if (protocol::replyCarriesFields<Request>(status)) fields(reply);
                client.sendReply(status, fields);
            }
        };
    }

    void route(ClientConnection& client, std::string body) const;

private:
    std::map<std::uint16_t, std::function<void(ClientConnection&, protocol::MessageReader&)>> handlers_;
};

}  // namespace os::desktop
