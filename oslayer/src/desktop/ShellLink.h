#pragma once
// How the process's shell calls (Shell_NotifyIconW, MessageBoxW, TrackPopupMenu, GetOpenFileNameW) reach the
// session's desktop through the process's one connection to it (DesktopLink), and what the desktop
// sends back.
#include "os/Types.h"
#include "protocol/ShellRequests.h"

namespace os::detail {

// Sends the request to the desktop, starting it when none runs, and returns the reply's status:
// 0, the desktop's Win32 error for the request, or 1722 (RPC_S_SERVER_UNAVAILABLE) when no desktop
// can be reached (outside a machine too).
DWORD shellCall(const protocol::NotifyIconRequest& request);
DWORD shellCall(const protocol::MessageBoxOpenRequest& request);
DWORD shellCall(const protocol::PopupMenuOpenRequest& request);
DWORD shellCall(const protocol::FileChooserOpenRequest& request);
// Tells the desktop without waiting; nothing when no desktop is connected.
void shellNotice(protocol::ShellCloseRequest request);

// What the desktop tells the process: an answer wakes the waiting thread; the person's input on an
// icon goes to the icon's window with the pointer's place.
void shellEventArrived(const protocol::ShellEvent& event);

}  // namespace os::detail
