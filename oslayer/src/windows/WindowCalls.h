#pragma once
// Calling a window's procedure: only the window's own thread calls it, so a message for another
// thread's window either fails (SendMessageW) or goes through its queue (notifications the layer
// itself gives, such as WM_ACTIVATE).
#include "os/Windows.h"

namespace os::detail {

// Calls the procedure and puts its result in `result`: 0, or the error that kept the call from
// being made: 1400 for no window, 50 (ERROR_NOT_SUPPORTED) for a window of another thread.
DWORD callWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// Tells a window of something the layer did: sent to a window of the calling thread, posted to
// another thread's, forgotten for a window gone.
void notifyWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The calling thread's window, or the error that says why `window` is not one (1400 or 5).
DWORD checkOwnWindow(HWND window);

}  // namespace os::detail
