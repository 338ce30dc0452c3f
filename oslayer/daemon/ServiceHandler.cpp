#include "ServiceHandler.h"

#include "DaemonLog.h"
#include "Session.h"
#include "os/Errors.h"

namespace os::daemon {

// Fields of the service control manager's requests (Protocol.h gives the encoding; a status is
// the nine u32 fields of SERVICE_STATUS_PROCESS, texts a u32 count and the texts). Handles are u64
// numbers valid on the connection that opened them.
//   ScOpenManager       u32 desired access                                   -> u64 handle
//   ScCreateService     u64 manager, text name, text display name, u32 desired access, u32 type,
//                       u32 start type, u32 error control, text image path, text load-order group,
//                       u8 tag wanted, texts dependencies, text account      -> u64 handle
//   ScOpenService       u64 manager, text name, u32 desired access           -> u64 handle
//   ScCloseHandle       u64 handle                                           -> nothing
//   ScSetDescription    u64 service, text description (empty: none)          -> nothing
//   ScStartService      u64 service, texts arguments                         -> nothing
//   ScControlService    u64 service, u32 control                             -> status, whatever the result
//   ScQueryStatus       u64 service                                          -> status
//   ScDeleteService     u64 service                                          -> nothing
// From a service's own process, which the manager knows by its pid:
//   ScConnectDispatcher nothing                          -> text service name, texts start arguments
//   ScNextControl       u8 has a result, u32 result of the control before -> u8 order, u32 control
//                       (waits until there is a control, or the order to return)
//   ScSetStatus         status (process id and flags are the manager's)   -> nothing
// Fields follow only a reply of status 0, except for ScControlService.

namespace {

using protocol::MessageReader;
using protocol::MessageWriter;
using protocol::RequestKind;

// The handles of one connection, closed when the connection ends.
class ServiceHandles : public ConnectionState {
public:
    explicit ServiceHandles(ServiceManager& manager) : manager_(manager) {}
    ~ServiceHandles() override {
        try {
            manager_.closeAll(handles);
        } catch (const std::exception& error) {
            logLine(std::string("closing a client's service handles: ") + error.what());
        }
    }

    ServiceManager::Handles handles;

private:
    ServiceManager& manager_;
};

}  // namespace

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
    const pid_t process = session.peer().pid;
    switch (kind) {
        case RequestKind::ScOpenManager: {
            DWORD desired = request.u32();
            request.expectEnd();
            std::uint64_t handle = 0;
            DWORD status = manager_.openManager(session, handlesOf(session), desired, handle);
            if (status == ERROR_SUCCESS) reply.u64(handle);
            return status;
        }
        case RequestKind::ScCreateService: {
            std::uint64_t manager = request.u64();
            ServiceManager::NewService service;
            service.name = request.text();
            service.displayName = request.text();
            service.desiredAccess = request.u32();
            service.type = request.u32();
            service.startType = request.u32();
            service.errorControl = request.u32();
            service.imagePath = request.text();
            service.loadOrderGroup = request.text();
            service.tagWanted = request.u8() != 0;
            service.dependencies = protocol::readTexts(request);
            service.account = request.text();
            request.expectEnd();
            std::uint64_t handle = 0;
            DWORD status = manager_.createService(session, handlesOf(session), manager, service, handle);
            if (status == ERROR_SUCCESS) reply.u64(handle);
            return status;
        }
        case RequestKind::ScOpenService: {
            std::uint64_t manager = request.u64();
            std::wstring name = request.text();
            DWORD desired = request.u32();
            request.expectEnd();
            std::uint64_t handle = 0;
            DWORD status = manager_.openService(session, handlesOf(session), manager, name, desired, handle);
            if (status == ERROR_SUCCESS) reply.u64(handle);
            return status;
        }
        case RequestKind::ScCloseHandle: {
            std::uint64_t handle = request.u64();
            request.expectEnd();
            return manager_.closeHandle(handlesOf(session), handle);
        }
        case RequestKind::ScSetDescription: {
            std::uint64_t service = request.u64();
            std::wstring description = request.text();
            request.expectEnd();
            return manager_.setDescription(handlesOf(session), service, description);
        }
        case RequestKind::ScStartService: {
            std::uint64_t service = request.u64();
            std::vector<std::wstring> arguments = protocol::readTexts(request);
            request.expectEnd();
            return manager_.startService(handlesOf(session), service, arguments);
        }
        case RequestKind::ScControlService: {
            std::uint64_t service = request.u64();
            DWORD control = request.u32();
            request.expectEnd();
            SERVICE_STATUS_PROCESS status{};
            DWORD result = manager_.controlService(handlesOf(session), service, control, status);
            protocol::writeServiceStatus(reply, status);
            return result;
        }
        case RequestKind::ScQueryStatus: {
            std::uint64_t service = request.u64();
            request.expectEnd();
            SERVICE_STATUS_PROCESS status{};
            DWORD result = manager_.queryStatus(handlesOf(session), service, status);
            if (result == ERROR_SUCCESS) protocol::writeServiceStatus(reply, status);
            return result;
        }
        case RequestKind::ScDeleteService: {
            std::uint64_t service = request.u64();
            request.expectEnd();
            return manager_.deleteService(handlesOf(session), service);
        }
        case RequestKind::ScConnectDispatcher: {
            request.expectEnd();
            std::wstring name;
            std::vector<std::wstring> arguments;
            DWORD status = manager_.connectDispatcher(process, name, arguments);
            if (status == ERROR_SUCCESS) {
                reply.text(name);
                protocol::writeTexts(reply, arguments);
            }
            return status;
        }
        case RequestKind::ScNextControl: {
            bool hasResult = request.u8() != 0;
            DWORD result = request.u32();
            request.expectEnd();
            protocol::DispatcherOrder order = protocol::DispatcherOrder::Return;
            DWORD control = 0;
            DWORD status = manager_.nextControl(process, hasResult ? std::optional<DWORD>(result) : std::nullopt,
                                                order, control);
            if (status == ERROR_SUCCESS) reply.u8(static_cast<std::uint8_t>(order)).u32(control);
            return status;
        }
        case RequestKind::ScSetStatus: {
            SERVICE_STATUS_PROCESS status = protocol::readServiceStatus(request);
            request.expectEnd();
            return manager_.setStatus(process, status);
        }
        default:
            return ERROR_NOT_SUPPORTED;
    }
}

}  // namespace os::daemon
