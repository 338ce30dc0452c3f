/*
 * ExitWindowsEx shuts nothing down itself: it rejects unknown flags, requires the shutdown
 * privilege when the flags ask to shut down, reboot or power off, and then asks the machine's
 * daemon to record the request. Any failure, including having no reachable daemon, becomes the
 * last error and FALSE.
 */
#include "os/Shutdown.h"

#include <exception>

#include "DaemonClient.h"
#include "Privileges.h"
#include "os/Errors.h"

namespace os {

namespace {

constexpr UINT KNOWN_FLAGS = EWX_SHUTDOWN | EWX_REBOOT | EWX_FORCE | EWX_POWEROFF | EWX_FORCEIFHUNG;
constexpr UINT ENDS_THE_MACHINE = EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF;

}  // namespace

BOOL ExitWindowsEx(UINT flags, DWORD reason) {
    if ((flags & ~KNOWN_FLAGS) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Flags with none of these three bits, such as 0 or EWX_FORCE alone, need no privilege.
    if ((flags & ENDS_THE_MACHINE) != 0 && !detail::privilegeEnabled(detail::Privilege::Shutdown)) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    DWORD status;
    try {
        protocol::MessageReader reply{std::string()};
        status = detail::DaemonClient::instance().call(
            protocol::MessageWriter(protocol::RequestKind::RecordMachineShutdown).u32(flags).u32(reason), reply);
    } catch (const std::exception&) {
        status = ERROR_PATH_NOT_FOUND;  // no machine whose daemon could record it
    }
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return FALSE;
    }
    return TRUE;
}

}  // namespace os
