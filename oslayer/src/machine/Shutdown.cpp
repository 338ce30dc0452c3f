/*
 * Checks the flags and the shutdown privilege, then asks the daemon to record the requested
 * shutdown with its flags and its reason.
 */
#include "os/Shutdown.h"

#include "base/DaemonClient.h"
#include "base/Win32Result.h"
#include "machine/Privileges.h"
#include "os/Errors.h"

namespace os {

namespace {

constexpr UINT KNOWN_FLAGS = EWX_SHUTDOWN | EWX_REBOOT | EWX_FORCE | EWX_POWEROFF | EWX_FORCEIFHUNG;
// Only these flags end the machine and need the privilege; zero, or EWX_FORCE or EWX_FORCEIFHUNG
// alone, passes without it.
constexpr UINT ENDS_THE_MACHINE = EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF;

}  // namespace

BOOL ExitWindowsEx(UINT flags, DWORD reason) {
    if ((flags & ~KNOWN_FLAGS) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((flags & ENDS_THE_MACHINE) != 0 && !detail::privilegeEnabled(detail::Privilege::Shutdown)) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    // A daemon that cannot be reached means no machine whose daemon could record it.
    return detail::reportResult(detail::exchangeWithDaemon(ERROR_PATH_NOT_FOUND, [&] {
        // The reply is not read afterwards; only the outcome of the call matters.
        protocol::MessageReader reply{std::string()};
        return detail::DaemonClient::instance().call(
            protocol::MessageWriter(protocol::RequestKind::RecordMachineShutdown).u32(flags).u32(reason), reply);
    }));
}

}  // namespace os
