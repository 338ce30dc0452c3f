#pragma once
// What the daemon's facilities implement: each serves the request kinds of its facility.
#include "os/Types.h"
#include "protocol/Protocol.h"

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

}  // namespace os::daemon
