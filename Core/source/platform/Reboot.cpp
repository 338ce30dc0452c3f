/*
 * Restarts the machine. It first tries to enable the shutdown privilege on the process token, then
 * forces a reboot. Only the restart call decides the result; the token handle is closed before
 * that call.
 */
#include "os/Processes.h"
#include "os/Security.h"
#include "os/Shutdown.h"
#include "os/System.h"
#include "platform/PlatformInfo.h"

namespace vq {

bool rebootSystem() {
    // Only a failure to open the token ends the function early.
    os::HANDLE opened = nullptr;
    if (!os::OpenProcessToken(os::GetCurrentProcess(), os::TOKEN_ADJUST_PRIVILEGES | os::TOKEN_QUERY, &opened))
        return false;
    {
        os::UniqueKernelHandle token(opened);
        // Whether the privilege could be enabled shows in the restart's own result.
        os::TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = os::SE_PRIVILEGE_ENABLED;
        os::LookupPrivilegeValueW(nullptr, os::SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid);
        os::AdjustTokenPrivileges(token.get(), os::FALSE, &privileges, 0, nullptr, nullptr);
    }
    return os::ExitWindowsEx(os::EWX_REBOOT | os::EWX_FORCE, 0) != os::FALSE;
}

}  // namespace vq
