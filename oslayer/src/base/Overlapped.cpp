#include "base/Overlapped.h"

#include "base/HandleTable.h"
#include "base/IoObject.h"
#include "os/Errors.h"
#include "os/Sync.h"

namespace os::detail {

namespace {

DWORD stateOf(const OVERLAPPED& overlapped) {
    return static_cast<DWORD>(__atomic_load_n(&overlapped.Internal, __ATOMIC_ACQUIRE));
}

}  // namespace

void beginOverlapped(OVERLAPPED& overlapped) {
    overlapped.InternalHigh = 0;
    __atomic_store_n(&overlapped.Internal, std::uintptr_t{ERROR_IO_PENDING}, __ATOMIC_RELEASE);
    if (overlapped.hEvent != nullptr) ResetEvent(overlapped.hEvent);
}

void completeOverlapped(OVERLAPPED& overlapped, DWORD result, DWORD bytes, bool signal) {
    // Read before the state changes: once it has, the owner may reuse the record at any moment.
    HANDLE event = overlapped.hEvent;
    overlapped.InternalHigh = bytes;
    __atomic_store_n(&overlapped.Internal, std::uintptr_t{result}, __ATOMIC_RELEASE);
    // SetEvent and its lookup set the completing thread's last error, not the caller's.
    if (signal && event != nullptr) SetEvent(event);
}

}  // namespace os::detail

namespace os {

BOOL GetOverlappedResult(HANDLE handle, OVERLAPPED* overlapped, DWORD* bytesTransferred, BOOL wait) {
    if (!detail::findHandleAs<detail::IoObject>(handle)) return FALSE;
    if (overlapped == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD state = detail::stateOf(*overlapped);
    while (state == ERROR_IO_PENDING) {
        if (!wait) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        // The layer completes operations by their record's event; without one there is nothing to
        // wait on.
        if (overlapped->hEvent == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (WaitForSingleObject(overlapped->hEvent, INFINITE) == WAIT_FAILED) return FALSE;
        state = detail::stateOf(*overlapped);
    }
    if (bytesTransferred != nullptr) *bytesTransferred = static_cast<DWORD>(overlapped->InternalHigh);
    if (state != ERROR_SUCCESS) {
        SetLastError(state);
        return FALSE;
    }
    return TRUE;
}

}  // namespace os
