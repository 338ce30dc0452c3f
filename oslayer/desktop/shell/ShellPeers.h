#pragma once
// What the desktop's shell parts (the notification area, message boxes, popup menus) send to the
// processes of the session, through whatever connection the desktop keeps with each.
#include <cstdint>

#include "protocol/ShellRequests.h"

namespace os::desktop {

// The desktop's name for one connected process.
using ClientId = std::uint64_t;

class ShellPeers {
public:
    virtual ~ShellPeers() = default;
    // A message for a window of the client's process, as if the person did it with the cursor at
    // (x, y) on the screen.
    virtual void postToWindow(ClientId client, std::uint64_t window, std::uint32_t message, std::uint64_t wParam,
                              std::int64_t lParam, std::int32_t x, std::int32_t y) = 0;
    virtual void boxAnswered(ClientId client, const protocol::MessageBoxAnswered& answer) = 0;
    virtual void menuEnded(ClientId client, const protocol::PopupMenuEnded& end) = 0;
};

}  // namespace os::desktop
