/*
 * Maps the single known privilege to and from its local identifier and keeps its enabled state in
 * one process-wide atomic flag, which AdjustTokenPrivileges writes and ExitWindowsEx reads.
 */
#include "machine/Privileges.h"

#include <atomic>

namespace os::detail {

namespace {

// Windows numbers its privileges; the shutdown privilege is 19.
constexpr DWORD SHUTDOWN_PRIVILEGE_NUMBER = 19;

std::atomic<bool> shutdownEnabled{false};

}  // namespace

bool privilegeOf(const LUID& luid, Privilege& privilege) {
    if (luid.HighPart != 0 || luid.LowPart != SHUTDOWN_PRIVILEGE_NUMBER) return false;
    privilege = Privilege::Shutdown;
    return true;
}

// LowPart 19 and HighPart 0, the only identifier that privilegeOf accepts.
LUID luidOf(Privilege) { return LUID{SHUTDOWN_PRIVILEGE_NUMBER, 0}; }

bool privilegeEnabled(Privilege) { return shutdownEnabled.load(); }

void enablePrivilege(Privilege, bool enabled) { shutdownEnabled.store(enabled); }

}  // namespace os::detail
