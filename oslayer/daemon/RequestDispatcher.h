#pragma once
// The daemon's facilities by the kinds of request they serve. Every account of the machine reaches
// them, so this is where a request's bytes meet the daemon: the connections' loop hands each
// request here, and so does the fuzz target of the daemon's requests.
#include <map>

#include "RequestHandler.h"
#include "Session.h"
#include "protocol/Protocol.h"

namespace os::daemon {

class RequestDispatcher {
public:
    // Each facility's handler; it must outlive the dispatcher.
    void add(protocol::Facility facility, RequestHandler& handler) { handlers_[facility] = &handler; }
    // Serves one request with its facility's handler: 50 (not supported) for a kind of no facility
    // here, 31 (general failure) with a log line for a handler's failure other than a
    // protocol::ProtocolError, which passes to the caller (it closes the connection).
    DWORD dispatch(Session& session, protocol::RequestKind kind, protocol::MessageReader& request,
                   protocol::MessageWriter& reply) const;
    // Tells every handler that the daemon is ending.
    void daemonEnding() const;

private:
    std::map<protocol::Facility, RequestHandler*> handlers_;
};

}  // namespace os::daemon
