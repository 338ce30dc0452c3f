#pragma once
// What the service control manager keeps of a service between starts: its record.
#include <string>
#include <vector>

#include "os/Services.h"

namespace os::daemon {

// The account every service of this manager runs in.
inline const std::wstring LOCAL_SYSTEM = L"LocalSystem";

// Drivers hold a state only; no process runs for them.
inline bool isDriverType(DWORD type) { return type == SERVICE_KERNEL_DRIVER || type == SERVICE_FILE_SYSTEM_DRIVER; }
// The kinds of service this manager keeps: drivers, and services with a process of their own.
inline bool isKeptType(DWORD type) { return isDriverType(type) || type == SERVICE_WIN32_OWN_PROCESS; }

struct ServiceConfig {
    std::wstring name;
    std::wstring displayName;
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    DWORD startType = SERVICE_DEMAND_START;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    std::wstring imagePath;
    std::vector<std::wstring> dependencies;
    std::wstring description;  // empty: none

    bool isDriver() const { return isDriverType(type); }
};

}  // namespace os::daemon
