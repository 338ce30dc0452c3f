// Activation and keyboard focus. The active window is the process's until the desktop keeps one
// for the session; focus belongs to each thread, as Windows keeps it per input queue.
#include "windows/Activation.h"

#include "os/Errors.h"
#include "os/System.h"
#include "windows/WindowCalls.h"
#include "windows/WindowTable.h"

namespace os {

namespace detail {

void activateWindow(HWND window) {
    // Only the swap happens under the table lock. The WM_ACTIVATE notifications run after the lock
    // is released, because a window procedure they reach may call back into the table;
    // DefWindowProcW's WM_ACTIVATE, for example, calls SetFocus.
    const HWND old = windowTable().locked([window](WindowTableState& state) {
        const HWND previous = state.active;
        state.active = window;
        return previous;
    });
    if (old == window) return;
    // The old window hears WA_INACTIVE, with the new window in lParam, before the new window hears
    // WA_ACTIVE. notifyWindow calls a window of the calling thread directly and posts the message
    // to a window of another thread.
    if (old != nullptr) notifyWindow(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
    if (window != nullptr) notifyWindow(window, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
}

void deactivateWindow(HWND window) {
    // The check and the deactivation take the lock separately. activateWindow(nullptr) then sends
    // WM_ACTIVATE only to whatever window is active at that point.
    const bool active = windowTable().locked([window](WindowTableState& state) { return state.active == window; });
    if (active) activateWindow(nullptr);
}

}  // namespace detail

BOOL SetForegroundWindow(HWND window) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Any live window can be made active from any thread, not only the thread that owns it.
    detail::activateWindow(window);
    return TRUE;
}

HWND GetForegroundWindow() {
    return detail::windowTable().locked([](detail::WindowTableState& state) { return state.active; });
}

HWND GetActiveWindow() {
    const DWORD thread = GetCurrentThreadId();
    return detail::windowTable().locked([thread](detail::WindowTableState& state) -> HWND {
        // Only the thread that owns the active window sees it; every other thread gets null.
        detail::WindowRecord* record = detail::findWindow(state, state.active);
        return record != nullptr && record->threadId == thread ? state.active : nullptr;
    });
}

HWND SetFocus(HWND window) {
    if (window != nullptr) {
        if (const DWORD error = detail::checkOwnWindow(window)) {
            // A window of another thread is refused with ERROR_NOT_SUPPORTED, and an invalid
            // handle keeps its own error. A null window passes unchecked and clears the focus.
            SetLastError(error == ERROR_ACCESS_DENIED ? ERROR_NOT_SUPPORTED : error);
            return nullptr;
        }
    }
    const DWORD thread = GetCurrentThreadId();
    const HWND old = detail::windowTable().locked([&](detail::WindowTableState& state) {
        // operator[] creates a null entry the first time a thread sets focus, so the previous
        // focus it returns is then null.
        HWND& focus = state.focus[thread];
        const HWND previous = focus;
        focus = window;
        return previous;
    });
    // Setting the focus to the window that already has it returns that window and sends no
    // messages.
    if (old == window) return old;
    if (old != nullptr) detail::notifyWindow(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window != nullptr) detail::notifyWindow(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    const DWORD thread = GetCurrentThreadId();
    return detail::windowTable().locked([thread](detail::WindowTableState& state) -> HWND {
        auto found = state.focus.find(thread);
        return found == state.focus.end() ? nullptr : found->second;
    });
}

}  // namespace os
