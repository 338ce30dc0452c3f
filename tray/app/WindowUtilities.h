#pragma once
// The tray utilities that act on windows and icons: the dialogs size themselves to their pages with
// resizeWindowToClient, and let go of the icons they loaded with destroyIconHandle.
#include "os/Windows.h"
#include "os/Wnd.h"

namespace tray {

// Destroys the icon when there is one and returns null, which the caller stores back into its
// handle so that it is never destroyed twice.
os::HICON destroyIconHandle(os::HICON icon);

// Gives the window the size whose client area is width by height pixels for its current style (no
// menu), then centres it over its owner, else the work area. Nothing for no window.
void resizeWindowToClient(os::CWnd* window, int width, int height);

}  // namespace tray
