// Message queues as a program pumps them: getting, peeking, dispatching, posting and sending, and
// the window procedure's default.
#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "os/Errors.h"
#include "os/System.h"
#include "os/Windows.h"
#include "base/DesktopEntry.h"
#include "windows/LayerClock.h"
#include "windows/MessageWait.h"
#include "windows/Screen.h"
#include "windows/ThreadQueues.h"
#include "windows/WindowCalls.h"
#include "windows/WindowTable.h"

namespace os {

namespace {

// A filter names the calling thread's own window, all of them (null) or none (thread messages).
bool validFilterWindow(HWND window) {
    // checkOwnWindow gives 0 only for a window of the calling thread, so both another thread's
    // window and an unknown handle fail.
    return window == nullptr || window == detail::THREAD_MESSAGES_ONLY || detail::checkOwnWindow(window) == 0;
}

std::shared_ptr<detail::ThreadQueue> queueOfWindow(HWND window) {
    // The queue is returned as a shared pointer, so the caller can post to it after the table lock
    // is released.
    return detail::windowTable().locked([window](detail::WindowTableState& state) {
        detail::WindowRecord* record = detail::findWindow(state, window);
        return record == nullptr ? nullptr : record->queue;
    });
}

std::vector<HWND> topLevelWindows() {
    return detail::windowTable().locked([](detail::WindowTableState& state) {
        std::vector<HWND> windows;
        for (const auto& entry : state.windows)
            if ((entry.second.style & WS_CHILD) == 0) windows.push_back(entry.first);
        return windows;
    });
}

MSG postedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The time and cursor position are stamped when the message is posted, not when it is read.
    return MSG{window, message, wParam, lParam, GetTickCount(), detail::cursorPosition()};
}

}  // namespace

namespace detail {

bool postToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> queue = queueOfWindow(window);
    // This fails for an unknown window, and the queue itself refuses a window it does not hold.
    return queue && queue->post(postedMessage(window, message, wParam, lParam));
}

DWORD checkOwnWindow(HWND window) {
    WindowRecord record;
    if (!copyWindow(window, record)) return ERROR_INVALID_WINDOW_HANDLE;
    return record.threadId == GetCurrentThreadId() ? 0 : ERROR_ACCESS_DENIED;
}

DWORD callWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    WindowRecord record;
    if (!copyWindow(window, record)) return ERROR_INVALID_WINDOW_HANDLE;
    // The procedure is never run on another thread's behalf. The record is a copy, so the
    // procedure runs without the table lock held and may call back into the table.
    if (record.threadId != GetCurrentThreadId()) return ERROR_NOT_SUPPORTED;
    result = record.procedure(window, message, wParam, lParam);
    return 0;
}

void notifyWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT ignored = 0;
    // A window of another thread receives the notification posted instead; an invalid handle is
    // dropped without any error.
    if (callWindow(window, message, wParam, lParam, ignored) == ERROR_NOT_SUPPORTED)
        postToWindow(window, message, wParam, lParam);
}

}  // namespace detail

BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // -1 is GetMessage's error value, distinct from the 0 that means WM_QUIT.
        return -1;
    }
    if (!validFilterWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    detail::ThreadQueue& queue = detail::currentThreadQueue();
    const detail::MessageFilter filter{window, filterMin, filterMax};
    for (;;) {
        // Cleared before the queue is read: a post after the read wakes the wait below.
        queue.clearWake();
        // WM_QUIT returns 0 so that the caller's pump loop ends; every other message returns 1.
        if (queue.next(*message, filter, true, detail::layerClockNow())) return message->message == WM_QUIT ? 0 : 1;
        // The timeout comes from the next timer the same filter accepts. After a wake, a timeout
        // or a served descriptor, the loop reads the queue again.
        detail::waitForMessage(queue, queue.nextTimerDue(filter));
    }
}

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    // Only PM_REMOVE and PM_NOYIELD are accepted, and PM_NOYIELD changes nothing. Without
    // PM_REMOVE the message stays queued and a timer is not rescheduled.
    if (message == nullptr || (removeFlags & ~(PM_REMOVE | PM_NOYIELD)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!validFilterWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const detail::MessageFilter filter{window, filterMin, filterMax};
    return detail::currentThreadQueue().next(*message, filter, (removeFlags & PM_REMOVE) != 0, detail::layerClockNow())
               ? TRUE
               : FALSE;
}

// No character messages are generated; the result is always FALSE.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* message) {
    // Thread messages, which have no window, are not dispatched and return 0.
    if (message == nullptr || message->hwnd == nullptr) return 0;
    LRESULT result = 0;
    const DWORD error = detail::callWindow(message->hwnd, message->message, message->wParam, message->lParam, result);
    // A failed dispatch returns 0, with the reason left as the last error.
    if (error != 0) SetLastError(error);
    return result;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window posts a thread message to the caller's own queue.
    if (window == nullptr) return detail::currentThreadQueue().post(postedMessage(nullptr, message, wParam, lParam));
    if (window == HWND_BROADCAST) {
        // A broadcast returns TRUE however many windows actually took the message.
        for (HWND topLevel : topLevelWindows()) detail::postToWindow(topLevel, message, wParam, lParam);
        return TRUE;
    }
    // Windows of other processes are reached through the desktop client, which supplies the error
    // on failure.
    if (detail::isOtherProcessWindow(window)) {
        if (const DWORD error = detail::postToOtherProcess(window, message, wParam, lParam)) {
            SetLastError(error);
            return FALSE;
        }
        return TRUE;
    }
    if (!detail::postToWindow(window, message, wParam, lParam)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<detail::ThreadQueue> queue = detail::findThreadQueue(threadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return queue->post(postedMessage(nullptr, message, wParam, lParam));
}

// Sending is synchronous only for the caller's own windows. A window of another thread is not
// queued; the call returns 0 with ERROR_NOT_SUPPORTED.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    const DWORD error = detail::callWindow(window, message, wParam, lParam, result);
    if (error != 0) SetLastError(error);
    return result;
}

// This sets the queue's quit flag rather than queuing a message. A later call overwrites the exit
// code.
void PostQuitMessage(int exitCode) { detail::currentThreadQueue().postQuit(exitCode); }

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // TRUE lets the window's creation go on.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SETTEXT: {
        // A null text clears the title.
        const std::wstring title = lParam == 0 ? std::wstring() : reinterpret_cast<LPCWSTR>(lParam);
        if (!detail::changeWindow(window, [&](detail::WindowRecord& record) { record.title = title; })) return FALSE;
        detail::topLevelWindowChanged(window);
        return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        detail::WindowRecord record;
        if (!detail::copyWindow(window, record)) return 0;
        if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(record.title.size());
        if (wParam == 0 || lParam == 0) return 0;
        // wParam is the buffer size including the terminator. A title of "Hello" with wParam 4
        // copies "Hel", adds the terminator and returns 3.
        const std::size_t copied = std::min<std::size_t>(record.title.size(), wParam - 1);
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        std::wmemcpy(buffer, record.title.data(), copied);
        buffer[copied] = L'\0';
        return static_cast<LRESULT>(copied);
    }
    case WM_ACTIVATE:
        // Activation moves the focus to the window, while deactivation leaves the focus as it is.
        if (LOWORD(wParam) != WA_INACTIVE) SetFocus(window);
        return 0;
    default: return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null procedure gives 0 without any call.
    return procedure == nullptr ? 0 : procedure(window, message, wParam, lParam);
}

}  // namespace os
