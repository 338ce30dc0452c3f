#pragma once
// How a thread waits for its next message: it sleeps on its queue's wake and the descriptors the
// desktop client joined (DesktopEntry.h) until one of them is signalled or its next timer comes due.
#include <cstdint>
#include <optional>

#include "windows/ThreadQueue.h"

namespace os::detail {

// Returns when the queue was woken, a joined descriptor was served, or `due` (on the layer's clock)
// came; with no due time, or while the manual clock runs, only a wake ends the wait.
void waitForMessage(ThreadQueue& queue, std::optional<std::int64_t> due);

}  // namespace os::detail
