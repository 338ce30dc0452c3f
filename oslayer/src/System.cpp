// Identity of the process and its threads, and the closing of handles.
#include <unistd.h>

#include <stdexcept>

#include "HandleTable.h"
#include "Machine.h"
#include "MachineConfig.h"
#include "os/Errors.h"
#include "os/System.h"

namespace os {

// Process and thread ids are the host's pid and tid; the main thread's tid equals the pid.
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

BOOL CloseHandle(HANDLE handle) {
    if (!detail::removeHandle(handle)) {
        detail::setInvalidHandleError();
        return FALSE;
    }
    return TRUE;
}

// The pseudo-handle -1 stands for the calling process and is not in the handle table.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)); }

BOOL IsWow64Process(HANDLE process, BOOL* wow64) {
    // Only the current process's pseudo-handle is accepted.
    if (process != GetCurrentProcess()) {
        detail::setInvalidHandleError();
        return FALSE;
    }
    if (wow64 == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // TRUE exactly when machine.conf says the machine is 64-bit; an unset OSLAYER_ROOT or an
    // unreadable configuration throws std::runtime_error and ends as ERROR_PATH_NOT_FOUND.
    try {
        *wow64 = detail::readMachineConfig(detail::machineRoot()).is64Bit() ? TRUE : FALSE;
        return TRUE;
    } catch (const std::runtime_error&) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
}

}  // namespace os
