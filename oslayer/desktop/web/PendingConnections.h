#pragma once
// The browsers' connections that have not shown the session's token: the page's files, the frames'
// and images' capability addresses, and a WebSocket before its first message. Any account of the
// machine can open them, so their number is capped, and one beyond the cap closes the oldest: a
// flood of idle connections then holds a bounded share of the desktop's descriptors (the rest stay
// for the session's programs), and a person's browser still gets in, as the newest.
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

namespace os::desktop::web {

// How many such connections a desktop allowed `openFileLimit` descriptors keeps: an eighth of them,
// at least a browser's few and at most what a handful of browsers open at once.
std::size_t pendingConnectionCap(rlim_t openFileLimit);

class PendingConnections {
public:
    using Id = std::uint64_t;

    explicit PendingConnections(std::size_t cap) : cap_(cap) {}

    // Counts a new connection, given the function that closes it; closes the oldest ones beyond the
    // cap (their connections forget themselves later, when they end).
    Id admit(std::function<void()> close);
    // The connection has shown the token, or ended.
    void forget(Id id) { open_.erase(id); }
    // Closes them all (the view stops).
    void closeAll();
    std::size_t size() const { return open_.size(); }

private:
    std::size_t cap_;
    Id next_ = 0;
    std::map<Id, std::function<void()>> open_;
};

}  // namespace os::desktop::web
