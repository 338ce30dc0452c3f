#pragma once
// The windows registered for session notifications, as the window layer's end of a window needs it.
#include "os/Windows.h"

namespace os::detail {

// A window that ends is no longer registered.
void forgetSessionNotifications(HWND window);

}  // namespace os::detail
