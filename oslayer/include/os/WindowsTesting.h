#pragma once
// Failures and session events tests make happen in the window layer (os/Windows.h), so a caller's
// handling of them can be reached.
#include "os/Windows.h"

namespace os {

// The next `count` calls of CreateWindowExW fail with 8 (ERROR_NOT_ENOUGH_MEMORY) before any
// message is sent; 0 ends the failures still due.
void failNextWindowCreations(int count);
// The next `count` calls of SetTimer fail with 8 and set no timer.
void failNextTimers(int count);
// The next `count` calls of WTSRegisterSessionNotification fail with 1722, as they do early in a
// session before its services run.
void failNextSessionRegistrations(int count);
// The next `count` calls of Shell_NotifyIconW (os/Shell.h) fail with last error 0 and change
// nothing, as calls do that the shell was too busy to answer in time.
void failNextNotifyIcons(int count);
// Posts WM_WTSSESSION_CHANGE(event, sessionId) to every window registered for session
// notifications in this process, as the session's desktop does; returns how many windows it reached.
int deliverSessionEvent(WPARAM event, DWORD sessionId);

}  // namespace os
