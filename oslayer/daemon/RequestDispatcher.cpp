/*
 * Routes each request to the handler registered for its kind's facility. A handler's
 * std::exception becomes a logged general failure with an empty reply, while a protocol error goes
 * on to the caller.
 */
#include "RequestDispatcher.h"

#include <exception>
#include <string>

#include "DaemonLog.h"
#include "os/Errors.h"

namespace os::daemon {

DWORD RequestDispatcher::dispatch(Session& session, protocol::RequestKind kind, protocol::MessageReader& request,
                                  protocol::MessageWriter& reply) const {
    auto handler = handlers_.find(protocol::facilityOf(kind));
    if (handler == handlers_.end()) return ERROR_NOT_SUPPORTED;
    try {
        return handler->second->handle(session, kind, request, reply);
    } catch (const protocol::ProtocolError&) {
        throw;
    } catch (const std::exception& error) {
        logLine(std::string("request failed: ") + error.what());
        // The reply is emptied so that no fields the handler wrote before it failed are sent.
        reply = protocol::MessageWriter();
        return ERROR_GEN_FAILURE;
    }
}

void RequestDispatcher::daemonEnding() const {
    for (const auto& entry : handlers_) entry.second->daemonEnding();
}

}  // namespace os::daemon
