#pragma once
// Which top-level window of the process is active.
#include "os/Windows.h"

namespace os::detail {

// Makes `window` the active window (null: none) and tells both windows with WM_ACTIVATE.
void activateWindow(HWND window);
// The window stops being active if it is.
void deactivateWindow(HWND window);

}  // namespace os::detail
