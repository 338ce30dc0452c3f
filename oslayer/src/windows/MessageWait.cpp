/*
 * Blocks a thread in poll on its queue's wake descriptor and on the descriptors this thread
 * registered, with a timeout taken from the next due time. After poll returns, the handler of each
 * readable watched descriptor runs on the waiting thread itself.
 */
#include "windows/MessageWait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <map>
#include <vector>

#include "base/DesktopEntry.h"
#include "windows/LayerClock.h"

namespace os::detail {

namespace {

// Only the thread itself waits, so what it watches needs no lock.
thread_local std::map<int, std::function<void()>> watched;

int timeoutUntil(std::optional<std::int64_t> due) {
    if (!due || manualClockRuns()) return -1;
    const std::int64_t left = *due - layerClockNow();
    // For example, due 1500 and now 1200 give a 300 ms timeout, and a past due time gives 0. The
    // -1 returned above makes poll wait until a descriptor is signalled.
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
}

}  // namespace

void watchDuringMessageWait(int fd, std::function<void()> onReadable) { watched[fd] = std::move(onReadable); }

void stopWatchingDuringMessageWait(int fd) { watched.erase(fd); }

void waitForMessage(ThreadQueue& queue, std::optional<std::int64_t> due) {
    std::vector<pollfd> descriptors{pollfd{queue.wakeDescriptor(), POLLIN, 0}};
    for (const auto& entry : watched) descriptors.push_back(pollfd{entry.first, POLLIN, 0});
    if (::poll(descriptors.data(), descriptors.size(), timeoutUntil(due)) <= 0) return;  // due, or a signal
    // Index 0 is the queue's own wake descriptor; it needs no handler, because returning from the
    // wait is enough.
    for (std::size_t i = 1; i < descriptors.size(); ++i) {
        if (descriptors[i].revents == 0) continue;
        auto found = watched.find(descriptors[i].fd);
        if (found != watched.end()) {
            std::function<void()> serve = found->second;  // it may stop watching itself
            serve();
        }
    }
}

}  // namespace os::detail
