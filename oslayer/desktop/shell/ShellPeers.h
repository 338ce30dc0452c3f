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
    // Sends the process connected as `client` what became of its boxes, menus and icons.
    virtual void tell(ClientId client, const protocol::ShellEvent& event) = 0;
};

}  // namespace os::desktop
