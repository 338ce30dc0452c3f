#pragma once
// The service control manager: services and kernel drivers of the machine, kept by its daemon.
//
// A service's record lives, as on Windows, under the key
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<name> (Type, Start, ErrorControl, ImagePath,
// DisplayName, DependOnService, ObjectName, Description); the manager reads the records when its daemon starts and writes them as they
// change, and deleting a service removes its key with everything below it.
//
// Client side: a process opens the manager (OpenSCManagerW) and services (CreateServiceW,
// OpenServiceW); every handle belongs to the process and is closed with CloseServiceHandle, or
// when the process ends. Access follows the caller's account: users may connect, enumerate and
// query, while creating, starting, stopping, configuring and deleting need an administrator (5
// otherwise). A deleted service stays "marked for deletion" (1072 for CreateServiceW of its name,
// StartServiceW, ChangeServiceConfig2W and DeleteServiceW, while it may still be opened, queried
// and stopped) until it has stopped and its last handle is closed. Failures return FALSE or null
// and set the thread's last error; 1722 when the manager cannot be reached.
//
// Own-process services (SERVICE_WIN32_OWN_PROCESS) run as real processes of the machine: the
// program named by the image path, in the system account and session 0. A quoted image path
// names the program in its quotes and gives the rest as the program's arguments; an unquoted
// one is the program itself, never searched for at its blanks. The process must call
// StartServiceCtrlDispatcherW within the machine's pipe time-out (the DWORD value
// "ServicesPipeTimeout" in milliseconds under HKLM\SYSTEM\CurrentControlSet\Control, 30000 when
// missing), else StartServiceW fails with 1053 and the process is ended. A process that ends
// without reporting SERVICE_STOPPED leaves its service stopped with exit code 1067. Kernel
// drivers (SERVICE_KERNEL_DRIVER, SERVICE_FILE_SYSTEM_DRIVER) hold a state only: starting one
// makes it running, stopping it stopped. Services of start type SERVICE_AUTO_START (drivers also
// of SERVICE_BOOT_START and SERVICE_SYSTEM_START) start when the daemon starts, unless the
// machine's machine.conf says AutoStartServices=no.
//
// Standard and generic rights (DELETE, READ_CONTROL, GENERIC_READ ...) are those of Types.h; the
// manager maps generic rights as Windows does.
#include "os/Types.h"
#include "os/UniqueHandle.h"

namespace os {

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;
struct SERVICE_STATUS_HANDLE__;
using SERVICE_STATUS_HANDLE = SERVICE_STATUS_HANDLE__*;

// The manager's database; the only one there is.
inline constexpr const wchar_t* SERVICES_ACTIVE_DATABASEW = L"ServicesActive";

// Rights on the manager. SC_MANAGER_CONNECT is granted with every open.
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_LOCK = 0x0008;
constexpr DWORD SC_MANAGER_QUERY_LOCK_STATUS = 0x0010;
constexpr DWORD SC_MANAGER_MODIFY_BOOT_CONFIG = 0x0020;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0x000F003F;

// Rights on a service.
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_INTERROGATE = 0x0080;
constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
constexpr DWORD SERVICE_ALL_ACCESS = 0x000F01FF;

// Service types.
constexpr DWORD SERVICE_KERNEL_DRIVER = 0x00000001;
constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x00000002;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x00000010;

// Start types; boot and system start are for drivers only.
constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_SYSTEM_START = 1;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;

// Error control.
constexpr DWORD SERVICE_ERROR_IGNORE = 0;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;
constexpr DWORD SERVICE_ERROR_SEVERE = 2;
constexpr DWORD SERVICE_ERROR_CRITICAL = 3;

// Dependency lists name services; names starting with this character are load-order groups,
// which this manager does not keep.
constexpr wchar_t SC_GROUP_IDENTIFIERW = L'+';

// States.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

// Controls. SERVICE_CONTROL_SHUTDOWN comes from the system only; codes 128 to 255 are the
// service's own and are always delivered to a running service.
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;
constexpr DWORD SERVICE_CONTROL_PARAMCHANGE = 6;
constexpr DWORD SERVICE_CONTROL_NETBINDADD = 7;
constexpr DWORD SERVICE_CONTROL_NETBINDREMOVE = 8;
constexpr DWORD SERVICE_CONTROL_NETBINDENABLE = 9;
constexpr DWORD SERVICE_CONTROL_NETBINDDISABLE = 10;
constexpr DWORD SERVICE_USER_DEFINED_CONTROL_FIRST = 128;
constexpr DWORD SERVICE_USER_DEFINED_CONTROL_LAST = 255;

// Controls a service accepts (dwControlsAccepted).
constexpr DWORD SERVICE_ACCEPT_STOP = 0x01;
constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x02;
constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x04;
constexpr DWORD SERVICE_ACCEPT_PARAMCHANGE = 0x08;
constexpr DWORD SERVICE_ACCEPT_NETBINDCHANGE = 0x10;

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};

struct SERVICE_STATUS_PROCESS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
    DWORD dwProcessId;  // 0 unless the service's process runs
    DWORD dwServiceFlags;
};

// Of a fixed width, as an int is on Windows: a caller may pass any level, which the call refuses.
enum SC_STATUS_TYPE : int { SC_STATUS_PROCESS_INFO = 0 };

// Configuration levels of ChangeServiceConfig2W; only the description is kept.
constexpr DWORD SERVICE_CONFIG_DESCRIPTION = 1;

struct SERVICE_DESCRIPTIONW {
    LPWSTR lpDescription;  // null: unchanged; empty: removed
};

// --- Clients of the manager ---

// `machineName` must be null or empty (this machine), `databaseName` null or
// SERVICES_ACTIVE_DATABASEW (1065 otherwise).
SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess);

// Creates a service or kernel driver, returning a handle with `desiredAccess`. Names are at most
// 256 characters without "\" or "/" (123); a null display name is the service name. Errors: 5
// (no SC_MANAGER_CREATE_SERVICE), 87 (a type, start type or error control this manager does not
// keep, boot or system start for a service, an empty image path, a tag asked for), 50 (a
// load-order group), 1057 (an account other than LocalSystem), 1059 (the dependencies lead back
// to the service), 1072 (a service of that name is marked for deletion), 1073 (the name exists),
// 1078 (the display name is another service's name or display name). Dependencies are a list of
// names, each terminated, ended by an empty one; they need not exist yet.
SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName,
                         LPCWSTR loadOrderGroup, DWORD* tagId, LPCWSTR dependencies, LPCWSTR serviceStartName,
                         LPCWSTR password);

// Names compare without regard to case. Errors: 1060 (no such service), 5, 123.
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess);

BOOL CloseServiceHandle(SC_HANDLE handle);

// A handle of the manager or of a service; null when it could not be opened.
using UniqueServiceHandle = UniqueHandle<NullableHandleTraits<SC_HANDLE, CloseServiceHandle>>;

// Sets the description (SERVICE_CONFIG_DESCRIPTION, `info` a SERVICE_DESCRIPTIONW); other levels
// give 124. Needs SERVICE_CHANGE_CONFIG.
BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, void* info);

// Starts the service with its dependencies first, returning once its process has connected its
// dispatcher (the service is then SERVICE_START_PENDING until it reports otherwise). ServiceMain
// receives exactly `arguments`; with none, the service name alone. Errors: 5, 1056 (not stopped),
// 1058 (disabled), 1072, 1075 (a dependency is missing or marked for deletion), 1068 (a
// dependency failed to start), 2 or 3 (no program at the image path), 1053 (the process did not
// connect in time), 1067 (it ended before it connected).
BOOL StartServiceW(SC_HANDLE service, DWORD argumentCount, LPCWSTR* arguments);

// Delivers a control to the service's handler and waits for the handler to return (1053 when it
// does not within the pipe time-out). `status` receives the service's latest status, also with
// the errors 1051, 1052, 1061 and 1062. Errors: 87 (a control that cannot be sent), 5 (the handle
// lacks the control's right), 1062 (the service is stopped), 1061 (it is in a pending state),
// 1052 (it does not accept the control), 1051 (a stop while services that depend on it run), or
// the error the service's handler returned.
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);

// Need SERVICE_QUERY_STATUS. QueryServiceStatusEx takes SC_STATUS_PROCESS_INFO (124 for others)
// and a buffer of at least sizeof(SERVICE_STATUS_PROCESS) (122 and the size needed otherwise).
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, BYTE* buffer, DWORD bufferSize,
                          DWORD* bytesNeeded);

// Marks the service for deletion (needs DELETE); 1072 when it is already.
BOOL DeleteService(SC_HANDLE service);

// --- The service's own process ---

using LPSERVICE_MAIN_FUNCTIONW = void (*)(DWORD argumentCount, LPWSTR* arguments);
using LPHANDLER_FUNCTION = void (*)(DWORD control);
using LPHANDLER_FUNCTION_EX = DWORD (*)(DWORD control, DWORD eventType, void* eventData, void* context);

struct SERVICE_TABLE_ENTRYW {
    LPWSTR lpServiceName;
    LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
};

// Connects the process to the manager and runs the service's ServiceMain (the first entry of the
// table, ended by an entry of nulls; as for an own-process service on Windows, its name is not
// checked) on a thread of its own with the start arguments. The calling thread then runs the
// service's control handler for each control, and returns TRUE once the service has reported
// SERVICE_STOPPED. Fails with 1063 in a process the manager did not start as a service.
BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* serviceTable);

// Registers the handler of controls and returns the handle for SetServiceStatus; null with 1063
// outside a running dispatcher. A HandlerEx's result is what ControlService reports (0: done).
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR serviceName, LPHANDLER_FUNCTION handler);
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR serviceName, LPHANDLER_FUNCTION_EX handler,
                                                    void* context);

// Reports the service's status. Errors: 6 (not this process's status handle), 87 (no status or
// an unknown state).
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE statusHandle, SERVICE_STATUS* status);

}  // namespace os
