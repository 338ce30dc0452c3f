#include "PendingConnections.h"

#include <algorithm>
#include <utility>

namespace os::desktop::web {

namespace {
constexpr std::size_t FEWEST_PENDING = 8;
constexpr std::size_t MOST_PENDING = 64;
}  // namespace

std::size_t pendingConnectionCap(rlim_t openFileLimit) {
    rlim_t share = openFileLimit == RLIM_INFINITY ? MOST_PENDING : openFileLimit / 8;
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::min<rlim_t>(share, MOST_PENDING)), FEWEST_PENDING, MOST_PENDING);
}

PendingConnections::Id PendingConnections::admit(std::function<void()> close) {
    while (open_.size() >= cap_ && !open_.empty()) {
        // Out of the list before it is closed: closing may end it, and an ended one forgets itself.
        std::function<void()> closeOldest = std::move(open_.begin()->second);
        open_.erase(open_.begin());
        closeOldest();
    }
    Id id = next_++;
    open_.emplace(id, std::move(close));
    return id;
}

void PendingConnections::closeAll() {
    std::map<Id, std::function<void()>> open;
    open.swap(open_);
    for (auto& [id, close] : open) {
        close();
    }
}

}  // namespace os::desktop::web
