// Identity of the process and its threads, and the closing of handles.
#include <unistd.h>

#include <stdexcept>

#include "base/HandleTable.h"
#include "base/Machine.h"
#include "machine-core/MachineConfig.h"
#include "os/Errors.h"
#include "os/System.h"

namespace os {

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

DWORD GetCurrentUserId() { return static_cast<DWORD>(getuid()); }

BOOL CloseHandle(HANDLE handle) {
    if (!detail::removeHandle(handle)) {
        detail::setInvalidHandleError();
        return FALSE;
    }
    return TRUE;
}

}  // namespace os
