// Window timers: set and killed from any thread, kept in the queue of the window's thread, which
// generates their WM_TIMER when nothing is posted.
#include <algorithm>

#include "os/Errors.h"
#include "os/Windows.h"
#include "os/WindowsTesting.h"
#include "base/FailureCountdown.h"
#include "windows/LayerClock.h"
#include "windows/WindowTable.h"

namespace os {

namespace {

// One countdown for the whole process, armed through failNextTimers; SetTimer consults it once per
// call, after its argument checks and before it looks up the window.
detail::FailureCountdown& timerFailures() {
    static detail::FailureCountdown countdown;
    return countdown;
}

// Null for a handle that names no window; the returned shared pointer keeps the queue object alive
// for the rest of the call.
std::shared_ptr<detail::ThreadQueue> queueOf(HWND window) {
    detail::WindowRecord record;
    return detail::copyWindow(window, record) ? record.queue : nullptr;
}

}  // namespace

void failNextTimers(int count) { timerFailures().arm(count); }

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    // Only window timers are kept: a null window or a callback procedure is refused.
    if (window == nullptr || procedure != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (timerFailures().takeOne()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    std::shared_ptr<detail::ThreadQueue> queue = queueOf(window);
    // Windows' limits bound the period, so an elapse of 0 becomes USER_TIMER_MINIMUM.
    const std::int64_t period = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    // setTimer also fails when the window died after queueOf found its queue, because removeWindow
    // and setTimer share the queue's lock.
    if (!queue || !queue->setTimer(window, id, period, detail::layerClockNow())) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    std::shared_ptr<detail::ThreadQueue> queue = queueOf(window);
    if (!queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A live window without that timer id gets ERROR_INVALID_PARAMETER, which keeps it apart from
    // a dead handle.
    if (!queue->killTimer(window, id)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

}  // namespace os
