// The service's own process: its dispatcher, its control handler and its status reports.
//
// The dispatcher holds a connection of its own to the daemon, on which it waits for controls (the
// process's shared connection must not be held for that long); status reports go over the shared
// connection. The daemon knows the process by its pid on either.
#include <memory>
#include <utility>
#include <vector>

#include "base/DaemonClient.h"
#include "base/Machine.h"
#include "base/Win32Result.h"
#include "os/Errors.h"
#include "os/PlainMutex.h"
#include "os/Services.h"
#include "os/Threads.h"
#include "protocol/ServiceRequests.h"
#include "services/ServiceStatusCopy.h"

namespace os {

namespace {

// An own-process service is the process's one service, so one status handle serves.
SERVICE_STATUS_HANDLE const OWN_SERVICE_STATUS = reinterpret_cast<SERVICE_STATUS_HANDLE>(0x5E1C0001u);

struct ServiceProcess {
    PlainMutex lock;
    bool dispatching GUARDED_BY(lock) = false;
    LPHANDLER_FUNCTION handler GUARDED_BY(lock) = nullptr;
    LPHANDLER_FUNCTION_EX handlerEx GUARDED_BY(lock) = nullptr;
    void* context GUARDED_BY(lock) = nullptr;

    bool registered() const REQUIRES(lock) { return handler != nullptr || handlerEx != nullptr; }
};

ServiceProcess& serviceProcess() {
    static ServiceProcess* process = new ServiceProcess;  // outlives the statics of a process that ends
    return *process;
}

// Runs ServiceMain with its arguments, which live as long as it runs.
void runServiceMain(LPSERVICE_MAIN_FUNCTIONW serviceMain, std::vector<std::wstring> arguments) {
    std::vector<LPWSTR> pointers;
    for (std::wstring& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    serviceMain(static_cast<DWORD>(arguments.size()), pointers.data());
}

// Hands a control to the registered handler; its result goes back to ControlService.
DWORD runHandler(DWORD control) {
    ServiceProcess& process = serviceProcess();
    LPHANDLER_FUNCTION handler = nullptr;
    LPHANDLER_FUNCTION_EX handlerEx = nullptr;
    void* context = nullptr;
    {
        PlainLock guard(process.lock);
        handler = process.handler;
        handlerEx = process.handlerEx;
        context = process.context;
    }
    if (handlerEx != nullptr) return handlerEx(control, 0, nullptr, context);
    if (handler != nullptr) {
        handler(control);
        return ERROR_SUCCESS;
    }
    return ERROR_CALL_NOT_IMPLEMENTED;
}

// Waits for each control and runs the handler for it, until the manager says the service has
// stopped. Returns the code of a failed exchange.
DWORD dispatchControls(detail::DaemonConnection& connection) {
    bool hasResult = false;
    DWORD result = ERROR_SUCCESS;
    while (true) {
        protocol::ScNextControlRequest::Reply next;
        DWORD status = detail::callDaemon(connection, protocol::ScNextControlRequest{hasResult, result}, next);
        if (status != ERROR_SUCCESS) return status;
        if (next.order == protocol::DispatcherOrder::Return) return ERROR_SUCCESS;
        result = runHandler(next.control);
        hasResult = true;
    }
}

SERVICE_STATUS_HANDLE registerHandler(LPHANDLER_FUNCTION handler, LPHANDLER_FUNCTION_EX handlerEx, void* context) {
    ServiceProcess& process = serviceProcess();
    PlainLock guard(process.lock);
    if (!process.dispatching) {
        SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        return nullptr;
    }
    process.handler = handler;
    process.handlerEx = handlerEx;
    process.context = context;
    return OWN_SERVICE_STATUS;
}

}  // namespace

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* serviceTable) {
    if (serviceTable == nullptr || serviceTable[0].lpServiceProc == nullptr)
        return detail::reportResult(ERROR_INVALID_PARAMETER);
    ServiceProcess& process = serviceProcess();
    {
        PlainLock guard(process.lock);
        if (process.dispatching) return detail::reportResult(ERROR_SERVICE_ALREADY_RUNNING);
    }
    const DWORD status = detail::exchangeWithDaemon(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, [&] {
        std::unique_ptr<detail::DaemonConnection> connection = detail::openDaemonConnection(detail::machineRoot());
        // The service's name goes unused: an own-process service runs whatever its table says.
        protocol::ScConnectDispatcherRequest::Reply service;
        DWORD connected = detail::callDaemon(*connection, protocol::ScConnectDispatcherRequest{}, service);
        if (connected != ERROR_SUCCESS) return connected;
        std::vector<std::wstring> arguments = std::move(service.arguments);
        {
            PlainLock guard(process.lock);
            process.dispatching = true;
        }
        // ServiceMain may go on after the service has stopped and the dispatcher has returned.
        startThread("service-main", [serviceMain = serviceTable[0].lpServiceProc, arguments = std::move(arguments)]() mutable {
            runServiceMain(serviceMain, std::move(arguments));
        }).detach();
        return dispatchControls(*connection);
    });
    {
        PlainLock guard(process.lock);
        process.dispatching = false;
    }
    return detail::reportResult(status);
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR, LPHANDLER_FUNCTION handler) {
    if (handler == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return registerHandler(handler, nullptr, nullptr);
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR, LPHANDLER_FUNCTION_EX handler, void* context) {
    if (handler == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return registerHandler(nullptr, handler, context);
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE statusHandle, SERVICE_STATUS* status) {
    {
        ServiceProcess& process = serviceProcess();
        PlainLock guard(process.lock);
        if (statusHandle != OWN_SERVICE_STATUS || !process.registered())
            return detail::reportResult(ERROR_INVALID_HANDLE);
    }
    if (status == nullptr) return detail::reportResult(ERROR_INVALID_PARAMETER);
    SERVICE_STATUS_PROCESS report{};
    detail::copyServiceStatus(*status, report);
    return detail::reportResult(detail::exchangeWithDaemon(RPC_S_SERVER_UNAVAILABLE, [&] {
        return detail::callDaemon(detail::DaemonClient::instance(), protocol::ScSetStatusRequest{{report}});
    }));
}

}  // namespace os
