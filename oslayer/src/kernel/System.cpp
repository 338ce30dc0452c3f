// Identity of the process and its threads, and the closing of handles.
#include <pthread.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "base/HandleTable.h"
#include "base/Machine.h"
#include "base/Win32Result.h"
#include "machine-core/MachineConfig.h"
#include "os/Errors.h"
#include "os/Processes.h"
#include "os/System.h"

namespace os {

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

namespace {

// gettid is a system call every time, and the logger stamps every record with the id. A thread's
// id never changes, except for the one thread of a forked child, which the child forgets.
thread_local DWORD idOfThisThread = 0;

// Registered below as the fork child handler: the child's only thread gets a new id from the host,
// so clearing the cache makes its next call read that id instead of returning the parent thread's.
void forgetThreadIdInChild() { idOfThisThread = 0; }

}  // namespace

DWORD GetCurrentThreadId() {
    // Zero marks a cache not yet filled, since gettid gives positive ids.
    if (idOfThisThread == 0) {
        // The function-local static makes the first thread that fills its cache register the fork
        // handler once for the whole process; the result is kept only so the call runs once.
        [[maybe_unused]] static const int forgetsAfterFork = pthread_atfork(nullptr, nullptr, forgetThreadIdInChild);
        idOfThisThread = static_cast<DWORD>(gettid());
    }
    return idOfThisThread;
}

DWORD GetCurrentUserId() { return static_cast<DWORD>(getuid()); }

BOOL CloseHandle(HANDLE handle) {
    // A handle the table does not remove fails with the invalid-handle error and FALSE.
    if (!detail::removeHandle(handle)) {
        detail::setInvalidHandleError();
        return FALSE;
    }
    return TRUE;
}

BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags) {
    // Any mask bit besides HANDLE_FLAG_INHERIT fails with ERROR_INVALID_PARAMETER before the
    // handle is looked at.
    if ((mask & ~HANDLE_FLAG_INHERIT) != 0) return detail::reportResult(ERROR_INVALID_PARAMETER);
    // A zero mask changes nothing, but the handle must still exist, which handleInheritance shows
    // by returning a value.
    if (mask == 0) {
        if (detail::handleInheritance(handle)) return TRUE;
        return detail::reportResult(ERROR_INVALID_HANDLE);
    }
    // Only the inherit bit of flags counts: mask INHERIT with flags 0 clears inheritance.
    if (!detail::setHandleInheritance(handle, (flags & HANDLE_FLAG_INHERIT) != 0))
        return detail::reportResult(ERROR_INVALID_HANDLE);
    return TRUE;
}

BOOL GetHandleInformation(HANDLE handle, DWORD* flags) {
    if (flags == nullptr) return detail::reportResult(ERROR_INVALID_PARAMETER);
    std::optional<bool> inheritable = detail::handleInheritance(handle);
    if (!inheritable) return detail::reportResult(ERROR_INVALID_HANDLE);
    *flags = *inheritable ? HANDLE_FLAG_INHERIT : 0;
    return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD, BOOL inherit,
                     DWORD options) {
    // Cleared first, so every failure leaves the caller's target null.
    if (target != nullptr) *target = nullptr;
    // Duplication stays within the current process and must keep the same access; the unnamed
    // access argument is ignored.
    if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || target == nullptr ||
        (options & DUPLICATE_SAME_ACCESS) == 0 || (options & ~(DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE)) != 0)
        return detail::reportResult(ERROR_INVALID_PARAMETER);
    std::shared_ptr<detail::KernelObject> object = detail::findHandle(source);
    if (!object) return detail::reportResult(ERROR_INVALID_HANDLE);
    *target = detail::insertHandle(std::move(object), inherit != FALSE);
    // The source is removed only after the new handle holds the object, so the object stays alive.
    if ((options & DUPLICATE_CLOSE_SOURCE) != 0) detail::removeHandle(source);
    return TRUE;
}

}  // namespace os
