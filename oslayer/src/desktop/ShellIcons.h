#pragma once
// The notification-area icons of the process as it last set them, so that a desktop that started
// anew can be told them again.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "os/PlainMutex.h"
#include "os/ThreadSafety.h"
#include "protocol/ShellRequests.h"

namespace os::detail {

class ShellIcons {
public:
    // A call the desktop took: its icon's record follows it.
    void applied(const protocol::NotifyIconRequest& request);
    // Each icon as one NIM_ADD of everything it shows but a balloon (a balloon is shown once).
    std::vector<protocol::NotifyIconRequest> additions() const;

private:
    mutable PlainMutex lock_;
    std::map<std::pair<std::uint64_t, std::uint32_t>, protocol::NotifyIconRequest> icons_ GUARDED_BY(lock_);
};

ShellIcons& shellIcons();

}  // namespace os::detail
