#pragma once
// The machine's screen as the window layer needs it inside the room.
#include "os/Windows.h"

namespace os::detail {

// The work area: the screen less the taskbar.
RECT workArea();
POINT cursorPosition();

}  // namespace os::detail
