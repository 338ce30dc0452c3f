#pragma once
// What the service control manager keeps of a service between starts: its record.
#include <string>
#include <vector>

#include "os/Services.h"

namespace os::daemon {

struct ServiceConfig {
    std::wstring name;
    std::wstring displayName;
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    DWORD startType = SERVICE_DEMAND_START;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    std::wstring imagePath;
    std::vector<std::wstring> dependencies;
    std::wstring description;  // empty: none

    // Drivers hold a state only; no process runs for them.
    bool isDriver() const { return type == SERVICE_KERNEL_DRIVER || type == SERVICE_FILE_SYSTEM_DRIVER; }
};

}  // namespace os::daemon
