// Session notifications (wtsapi32.dll's two functions): the windows registered for them, kept here
// and registered with the session's desktop, which tells them of the session's changes (and which
// the process registers them with again when it connects to a desktop that started again). Tests
// tell them through deliverSessionEvent too.
#include "windows/SessionNotifications.h"

#include <set>
#include <vector>

#include "os/Errors.h"
#include "os/PlainMutex.h"
#include "os/WindowsTesting.h"
#include "base/DesktopEntry.h"
#include "base/FailureCountdown.h"

namespace os {

namespace {

struct Registrations {
    PlainMutex lock;
    std::set<HWND> windows GUARDED_BY(lock);
    detail::FailureCountdown failures;
};

Registrations& registrations() {
    static Registrations* instance = new Registrations;
    return *instance;
}

}  // namespace

namespace detail {

std::vector<HWND> sessionNotificationWindows() {
    Registrations& r = registrations();
    PlainLock guard(r.lock);
    return std::vector<HWND>(r.windows.begin(), r.windows.end());
}

void forgetSessionNotifications(HWND window) {
    Registrations& r = registrations();
    PlainLock guard(r.lock);
    r.windows.erase(window);
}

}  // namespace detail

void failNextSessionRegistrations(int count) { registrations().failures.arm(count); }

int deliverSessionEvent(WPARAM event, DWORD sessionId) {
    std::vector<HWND> windows;
    {
        Registrations& r = registrations();
        PlainLock guard(r.lock);
        windows.assign(r.windows.begin(), r.windows.end());
    }
    int reached = 0;
    for (HWND window : windows)
        if (detail::postToWindow(window, WM_WTSSESSION_CHANGE, event, static_cast<LPARAM>(sessionId))) ++reached;
    return reached;
}

BOOL WTSRegisterSessionNotification(HWND window, DWORD flags) {
    if (flags != NOTIFY_FOR_THIS_SESSION && flags != NOTIFY_FOR_ALL_SESSIONS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Registrations& r = registrations();
    if (r.failures.takeOne()) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    {
        PlainLock guard(r.lock);
        r.windows.insert(window);
    }
    if (const DWORD error = detail::registerSessionWindow(window)) {
        detail::forgetSessionNotifications(window);
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL WTSUnRegisterSessionNotification(HWND window) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    detail::forgetSessionNotifications(window);
    detail::unregisterSessionWindow(window);
    return TRUE;
}

}  // namespace os
