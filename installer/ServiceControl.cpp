/*
 * Runs one service operation per function against the service control manager: each opens the
 * named service through the caller's manager handle or a connection of its own, acts on it, and
 * lets the service handle close when it goes out of scope. Outcomes that leave the service as
 * wanted, such as a deletion already pending, a service already running, or one already stopped or
 * stopping, are returned as success.
 */
#include "ServiceControl.h"

#include "ManagerConnection.h"
#include "os/ConsoleOutput.h"
#include "os/Errors.h"

// Null when no connection could be had or no name is given; the caller closes the returned handle.
os::SC_HANDLE w2kServiceOpen(os::SC_HANDLE manager, const wchar_t* name) {
    ManagerConnection connection(manager);
    if (connection.get() == nullptr || name == nullptr) return nullptr;
    return os::OpenServiceW(connection.get(), name, os::SERVICE_ALL_ACCESS);
}

bool w2kServiceClose(os::SC_HANDLE service) { return service != nullptr && os::CloseServiceHandle(service); }

// Any failure to open is reported as ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, whatever its cause.
os::DWORD w2kServiceRemove(os::SC_HANDLE manager, const wchar_t* name) {
    os::UniqueServiceHandle service(w2kServiceOpen(manager, name));
    if (!service) {
        os::wprintf(L"\r\nw2kServiceRemove(): open failed\r\n");
        return os::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    }
    if (os::DeleteService(service.get())) return os::ERROR_SUCCESS;
    os::DWORD error = os::GetLastError();
    return error == os::ERROR_SERVICE_MARKED_FOR_DELETE ? os::ERROR_SUCCESS : error;
}

namespace {

// Starts the service with `argument` as its one start argument; the code, or 0 for an accepted
// start.
os::DWORD startWith(os::SC_HANDLE manager, const wchar_t* name, const wchar_t* argument) {
    os::UniqueServiceHandle service(w2kServiceOpen(manager, name));
    if (!service) return os::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    const wchar_t* arguments[] = {argument};
    return os::StartServiceW(service.get(), 1, arguments) ? os::ERROR_SUCCESS : os::GetLastError();
}

}  // namespace

os::DWORD w2kServiceStart(os::SC_HANDLE manager, const wchar_t* name) {
    os::DWORD result = startWith(manager, name, name);
    return result == os::ERROR_SERVICE_ALREADY_RUNNING ? os::ERROR_SUCCESS : result;
}

os::DWORD w2kServiceStartWithArgument(os::SC_HANDLE manager, const wchar_t* name, const wchar_t* argument) {
    return startWith(manager, name, argument);
}

os::DWORD w2kServiceStop(os::SC_HANDLE manager, const wchar_t* name) {
    os::UniqueServiceHandle service(w2kServiceOpen(manager, name));
    if (!service) return os::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    os::SERVICE_STATUS status{};
    // If the status query fails, the stop is still sent.
    if (os::QueryServiceStatus(service.get(), &status) &&
        (status.dwCurrentState == os::SERVICE_STOPPED || status.dwCurrentState == os::SERVICE_STOP_PENDING))
        return os::ERROR_SUCCESS;
    return os::ControlService(service.get(), os::SERVICE_CONTROL_STOP, &status) ? os::ERROR_SUCCESS
                                                                                 : os::GetLastError();
}

// A null name succeeds without connecting.
os::DWORD w2kServiceUnload(const wchar_t* name, os::SC_HANDLE manager) {
    if (name == nullptr) return os::ERROR_SUCCESS;
    ManagerConnection connection(manager);
    if (connection.get() == nullptr) {
        os::wprintf(L"\r\nService Connect() failed\r\n");
        return os::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    }
    // The stop's result is ignored: removal is tried even when the stop fails.
    w2kServiceStop(connection.get(), name);
    os::DWORD result = w2kServiceRemove(connection.get(), name);
    if (result != os::ERROR_SUCCESS) os::wprintf(L"\r\nService Remove failed. Code 0x%x\r\n", result);
    return result;
}
