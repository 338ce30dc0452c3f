// The client side of the service control manager: each call is one request to the machine's
// daemon, which keeps the services and the handles of this process's connection.
#include "os/Services.h"

#include "base/DaemonClient.h"
#include "base/HandleTable.h"
#include "base/Win32Result.h"
#include "os/Errors.h"
#include "os/Text.h"
#include "protocol/ServiceProtocol.h"
#include "services/ServiceStatusCopy.h"

namespace os {

namespace {

using protocol::MessageReader;
using protocol::MessageWriter;
using protocol::RequestKind;

// A handle the daemon gave this process: of the manager or of a service.
class ServiceControlHandle : public detail::KernelObject {
public:
    ServiceControlHandle(std::uint64_t id, bool ofManager) : id(id), ofManager(ofManager) {}
    const std::uint64_t id;
    const bool ofManager;
};

// The handle's daemon number when it is of the wanted kind; otherwise null with last error 6.
std::shared_ptr<ServiceControlHandle> lookup(SC_HANDLE handle, bool ofManager) {
    auto object = detail::findHandleAs<ServiceControlHandle>(reinterpret_cast<HANDLE>(handle));
    if (object && object->ofManager != ofManager) {
        detail::setInvalidHandleError();
        return nullptr;
    }
    return object;
}

SC_HANDLE newHandle(std::uint64_t id, bool ofManager) {
    return reinterpret_cast<SC_HANDLE>(detail::insertHandle(std::make_shared<ServiceControlHandle>(id, ofManager)));
}

// Runs `exchange`, which talks to the daemon, and returns its Win32 code; a daemon that cannot be
// reached is a manager that cannot be reached.
template <class Exchange>
DWORD withManager(Exchange exchange) {
    return detail::exchangeWithDaemon(RPC_S_SERVER_UNAVAILABLE, exchange);
}

DWORD send(const MessageWriter& request, MessageReader& reply) {
    return detail::DaemonClient::instance().call(request, reply);
}

// Sends a request whose reply is a new handle, and makes the process's handle for it.
SC_HANDLE openHandle(const MessageWriter& request, bool ofManager) {
    SC_HANDLE handle = nullptr;
    DWORD status = withManager([&]() -> DWORD {
        MessageReader reply("");
        DWORD result = send(request, reply);
        if (result == ERROR_SUCCESS) handle = newHandle(reply.u64(), ofManager);
        return result;
    });
    if (status != ERROR_SUCCESS) SetLastError(status);
    return handle;
}

// Sends a request about a service, with the fields `fields` adds, whose reply carries nothing.
template <class Fields>
BOOL serviceRequest(SC_HANDLE service, RequestKind kind, Fields fields) {
    std::shared_ptr<ServiceControlHandle> handle = lookup(service, false);
    if (!handle) return FALSE;
    return detail::reportResult(withManager([&] {
        MessageWriter request(kind);
        request.u64(handle->id);
        fields(request);
        MessageReader reply("");
        return send(request, reply);
    }));
}

void noFields(MessageWriter&) {}

std::wstring textOf(LPCWSTR text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

// A list of texts, each terminated, ended by an empty one.
std::vector<std::wstring> listOf(LPCWSTR list) {
    std::vector<std::wstring> texts;
    for (LPCWSTR text = list; text != nullptr && *text != L'\0'; text += texts.back().size() + 1)
        texts.emplace_back(text);
    return texts;
}

DWORD queryStatus(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
    std::shared_ptr<ServiceControlHandle> handle = lookup(service, false);
    if (!handle) return ERROR_INVALID_HANDLE;
    return withManager([&] {
        MessageWriter request(RequestKind::ScQueryStatus);
        request.u64(handle->id);
        MessageReader reply("");
        DWORD result = send(request, reply);
        if (result == ERROR_SUCCESS) status = protocol::readServiceStatus(reply);
        return result;
    });
}

}  // namespace

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess) {
    if (machineName != nullptr && *machineName != L'\0') {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (databaseName != nullptr && !equalsNoCase(databaseName, SERVICES_ACTIVE_DATABASEW)) {
        SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
        return nullptr;
    }
    MessageWriter request(RequestKind::ScOpenManager);
    request.u32(desiredAccess);
    return openHandle(request, true);
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName,
                         LPCWSTR loadOrderGroup, DWORD* tagId, LPCWSTR dependencies, LPCWSTR serviceStartName,
                         LPCWSTR) {
    std::shared_ptr<ServiceControlHandle> handle = lookup(manager, true);
    if (!handle) return nullptr;
    MessageWriter request(RequestKind::ScCreateService);
    request.u64(handle->id).text(textOf(serviceName)).text(textOf(displayName)).u32(desiredAccess);
    request.u32(serviceType).u32(startType).u32(errorControl).text(textOf(binaryPathName));
    request.text(textOf(loadOrderGroup)).u8(tagId != nullptr ? 1 : 0);
    protocol::writeTexts(request, listOf(dependencies));
    request.text(textOf(serviceStartName));
    return openHandle(request, false);
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess) {
    std::shared_ptr<ServiceControlHandle> handle = lookup(manager, true);
    if (!handle) return nullptr;
    MessageWriter request(RequestKind::ScOpenService);
    request.u64(handle->id).text(textOf(serviceName)).u32(desiredAccess);
    return openHandle(request, false);
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    auto object = detail::findHandleAs<ServiceControlHandle>(reinterpret_cast<HANDLE>(handle));
    if (!object) return FALSE;
    detail::removeHandle(reinterpret_cast<HANDLE>(handle));
    // The daemon's handle goes with this process's connection in any case; a daemon that cannot be
    // reached, or that no longer knows the handle, has already let it go.
    withManager([&] {
        MessageWriter request(RequestKind::ScCloseHandle);
        request.u64(object->id);
        MessageReader reply("");
        return send(request, reply);
    });
    return TRUE;
}

BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, void* info) {
    if (infoLevel != SERVICE_CONFIG_DESCRIPTION) return detail::reportResult(ERROR_INVALID_LEVEL);
    if (info == nullptr) return detail::reportResult(ERROR_INVALID_PARAMETER);
    const LPWSTR description = static_cast<SERVICE_DESCRIPTIONW*>(info)->lpDescription;
    if (description == nullptr) return lookup(service, false) ? TRUE : FALSE;
    return serviceRequest(service, RequestKind::ScSetDescription,
                          [description](MessageWriter& request) { request.text(description); });
}

BOOL StartServiceW(SC_HANDLE service, DWORD argumentCount, LPCWSTR* arguments) {
    std::vector<std::wstring> texts;
    for (DWORD i = 0; i < argumentCount; ++i) {
        if (arguments == nullptr || arguments[i] == nullptr) return detail::reportResult(ERROR_INVALID_PARAMETER);
        texts.emplace_back(arguments[i]);
    }
    return serviceRequest(service, RequestKind::ScStartService,
                          [&texts](MessageWriter& request) { protocol::writeTexts(request, texts); });
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
    if (status == nullptr) return detail::reportResult(ERROR_INVALID_PARAMETER);
    std::shared_ptr<ServiceControlHandle> handle = lookup(service, false);
    if (!handle) return FALSE;
    return detail::reportResult(withManager([&] {
        MessageWriter request(RequestKind::ScControlService);
        request.u64(handle->id).u32(control);
        MessageReader reply("");
        DWORD result = send(request, reply);
        // The status comes with every answer; Windows hands it over with these.
        SERVICE_STATUS_PROCESS latest = protocol::readServiceStatus(reply);
        if (result == ERROR_SUCCESS || result == ERROR_DEPENDENT_SERVICES_RUNNING ||
            result == ERROR_INVALID_SERVICE_CONTROL || result == ERROR_SERVICE_CANNOT_ACCEPT_CTRL ||
            result == ERROR_SERVICE_NOT_ACTIVE)
            detail::copyServiceStatus(latest, *status);
        return result;
    }));
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
    if (status == nullptr) return detail::reportResult(ERROR_INVALID_PARAMETER);
    SERVICE_STATUS_PROCESS latest{};
    DWORD result = queryStatus(service, latest);
    if (result == ERROR_SUCCESS) detail::copyServiceStatus(latest, *status);
    return detail::reportResult(result);
}

BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, BYTE* buffer, DWORD bufferSize,
                          DWORD* bytesNeeded) {
    if (infoLevel != SC_STATUS_PROCESS_INFO) return detail::reportResult(ERROR_INVALID_LEVEL);
    if (bytesNeeded == nullptr) return detail::reportResult(ERROR_INVALID_PARAMETER);
    *bytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
    if (buffer == nullptr || bufferSize < sizeof(SERVICE_STATUS_PROCESS))
        return detail::reportResult(ERROR_INSUFFICIENT_BUFFER);
    SERVICE_STATUS_PROCESS latest{};
    DWORD result = queryStatus(service, latest);
    if (result == ERROR_SUCCESS) *reinterpret_cast<SERVICE_STATUS_PROCESS*>(buffer) = latest;
    return detail::reportResult(result);
}

BOOL DeleteService(SC_HANDLE service) { return serviceRequest(service, RequestKind::ScDeleteService, noFields); }

}  // namespace os
