#pragma once
// The private messages of the tray program's hidden frame that its dialogs post or send to it.
#include "os/Windows.h"

namespace tray {

// Sent: opens the control centre, or shows it when it is open.
constexpr os::UINT WM_OPEN_CONTROL_CENTER = os::WM_USER + 13;
// Posted with a heap copy of a web address (std::wstring*) as lParam: the frame opens it in the
// user's browser and deletes the copy.
constexpr os::UINT WM_OPEN_URL = os::WM_USER + 15;

}  // namespace tray
