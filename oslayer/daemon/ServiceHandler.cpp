/*
 * Serves the service facility's requests by decoding each into its typed request and passing it to
 * the ServiceManager. Client requests act through the handles a connection holds. Those handles
 * are kept in a ServiceHandles object that the session owns from the first such request, and it
 * closes them all when the session drops it. Requests from a service's own process (connecting its
 * dispatcher, fetching the next control, reporting status) are keyed by the peer's process id
 * instead.
 */
#include "ServiceHandler.h"

#include <optional>

#include "DaemonLog.h"
#include "Session.h"
#include "os/Errors.h"

namespace os::daemon {

namespace {

using protocol::MessageReader;
using protocol::MessageWriter;
using protocol::RequestKind;

// The handles of one connection, closed when the connection ends.
class ServiceHandles : public ConnectionState {
public:
    explicit ServiceHandles(ServiceManager& manager) : manager_(manager) {}
    // A destructor must not let an exception out, so a failure while closing is only logged.
    ~ServiceHandles() override {
        try {
            manager_.closeAll(handles);
        } catch (const std::exception& error) {
            logLine(std::string("closing a client's service handles: ") + error.what());
        }
    }

    // Passed to every ServiceManager call this connection makes, which keeps the connection's
    // handles there.
    ServiceManager::Handles handles;

private:
    ServiceManager& manager_;
};

}  // namespace

// The session's slot for this facility only ever receives ServiceHandles here, which is what the
// static_cast relies on. The state is made on the first request that needs handles.
ServiceManager::Handles& ServiceHandler::handlesOf(Session& session) {
    auto* state = static_cast<ServiceHandles*>(session.state(protocol::Facility::Services));
    if (state == nullptr) {
        auto created = std::make_unique<ServiceHandles>(manager_);
        state = created.get();
        session.setState(protocol::Facility::Services, std::move(created));
    }
    return state->handles;
}

DWORD ServiceHandler::handle(Session& session, RequestKind kind, MessageReader& request, MessageWriter& reply) {
    // Taken from the connection's peer rather than from any request field. This ties the
    // service-side requests below to the process at the other end of the connection.
    const pid_t process = session.peer().pid;
    switch (kind) {
        case RequestKind::ScOpenManager:
            // Each case reads the named request type and gives the lambda its fields and the
            // reply's fields to fill; the lambda's return value is the status.
            return answer<protocol::ScOpenManagerRequest>(request, reply, [&](auto& open, auto& opened) {
                return manager_.openManager(session, handlesOf(session), open.desiredAccess, opened.handle);
            });
        case RequestKind::ScCreateService:
            return answer<protocol::ScCreateServiceRequest>(request, reply, [&](auto& create, auto& created) {
                return manager_.createService(session, handlesOf(session), create.manager, create.service,
                                              created.handle);
            });
        case RequestKind::ScOpenService:
            return answer<protocol::ScOpenServiceRequest>(request, reply, [&](auto& open, auto& opened) {
                return manager_.openService(session, handlesOf(session), open.manager, open.name, open.desiredAccess,
                                            opened.handle);
            });
        case RequestKind::ScCloseHandle:
            return answer<protocol::ScCloseHandleRequest>(request, reply, [&](auto& close, auto&) {
                return manager_.closeHandle(handlesOf(session), close.handle);
            });
        case RequestKind::ScSetDescription:
            return answer<protocol::ScSetDescriptionRequest>(request, reply, [&](auto& set, auto&) {
                return manager_.setDescription(handlesOf(session), set.service, set.description);
            });
        case RequestKind::ScStartService:
            return answer<protocol::ScStartServiceRequest>(request, reply, [&](auto& start, auto&) {
                return manager_.startService(handlesOf(session), start.service, start.arguments);
            });
        case RequestKind::ScControlService:
            return answer<protocol::ScControlServiceRequest>(request, reply, [&](auto& control, auto& latest) {
                return manager_.controlService(handlesOf(session), control.service, control.control, latest.status);
            });
        case RequestKind::ScQueryStatus:
            return answer<protocol::ScQueryStatusRequest>(request, reply, [&](auto& query, auto& latest) {
                return manager_.queryStatus(handlesOf(session), query.service, latest.status);
            });
        case RequestKind::ScDeleteService:
            return answer<protocol::ScDeleteServiceRequest>(request, reply, [&](auto& remove, auto&) {
                return manager_.deleteService(handlesOf(session), remove.service);
            });
        case RequestKind::ScConnectDispatcher:
            return answer<protocol::ScConnectDispatcherRequest>(request, reply, [&](auto&, auto& service) {
                return manager_.connectDispatcher(process, service.serviceName, service.arguments);
            });
        case RequestKind::ScNextControl:
            return answer<protocol::ScNextControlRequest>(request, reply, [&](auto& done, auto& next) {
                // A report without a result becomes an empty optional, so the manager can tell it
                // apart from a result of 0.
                const std::optional<DWORD> lastResult =
                    done.hasResult ? std::optional<DWORD>(done.result) : std::nullopt;
                return manager_.nextControl(process, lastResult, next.order, next.control);
            });
        case RequestKind::ScSetStatus:
            return answer<protocol::ScSetStatusRequest>(request, reply, [&](auto& report, auto&) {
                return manager_.setStatus(process, report.status.status);
            });
        default:
            // Kinds of this facility that no case here serves.
            return ERROR_NOT_SUPPORTED;
    }
}

}  // namespace os::daemon
