#pragma once
// What the daemon's facilities implement: each serves the request kinds of its facility.
#include "os/Types.h"
#include "protocol/MessageCoding.h"

namespace os::daemon {

class Session;

class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    // Serves one request: reads its fields (after the kind) from `request`, writes the reply's
    // fields to `reply` and returns the Win32 status. Throws protocol::ProtocolError for fields that
    // do not fit the kind, which closes the connection. Called from each connection's thread.
    virtual DWORD handle(Session& session, protocol::RequestKind kind, protocol::MessageReader& request,
                         protocol::MessageWriter& reply) = 0;
    // The daemon is ending: requests that wait for an event (a service's control) must return now,
    // and no new one may start to wait. Called once, from the daemon's main thread.
    virtual void daemonEnding() {}
};

// Serves a request of the protocol's struct `Request`: reads all its fields from `in` (a field
// missing or left over is a ProtocolError), has `serve(request, reply)` fill in the reply and give
// the status, and writes the reply's fields to `out` when that status carries them.
template <class Request, class Serve>
DWORD answer(protocol::MessageReader& in, protocol::MessageWriter& out, Serve serve) {
    Request request = protocol::readWhole<Request>(in);
    typename Request::Reply reply{};
    const DWORD status = serve(request, reply);
    if (protocol::replyCarriesFields<Request>(status)) out(reply);
    return status;
}

}  // namespace os::daemon
