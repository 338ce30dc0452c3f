// Identity of the process and its threads, and the closing of handles.
#include <pthread.h>
#include <unistd.h>

#include <stdexcept>

#include "base/HandleTable.h"
#include "base/Machine.h"
#include "machine-core/MachineConfig.h"
#include "os/Errors.h"
#include "os/System.h"

namespace os {

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

namespace {

// gettid is a system call every time, and the logger stamps every record with the id. A thread's
// id never changes, except for the one thread of a forked child, which the child forgets.
thread_local DWORD idOfThisThread = 0;

void forgetThreadIdInChild() { idOfThisThread = 0; }

}  // namespace

DWORD GetCurrentThreadId() {
    if (idOfThisThread == 0) {
        [[maybe_unused]] static const int forgetsAfterFork = pthread_atfork(nullptr, nullptr, forgetThreadIdInChild);
        idOfThisThread = static_cast<DWORD>(gettid());
    }
    return idOfThisThread;
}

DWORD GetCurrentUserId() { return static_cast<DWORD>(getuid()); }

BOOL CloseHandle(HANDLE handle) {
    if (!detail::removeHandle(handle)) {
        detail::setInvalidHandleError();
        return FALSE;
    }
    return TRUE;
}

}  // namespace os
