#pragma once
// The boxes, menus and file choosers the desktop has already ended, by process and token, so that
// the same request arriving again is refused instead of shown to no one. A process sends again
// what it waits on whenever it connects, and that can reach the desktop after the person already
// answered the first copy: showing it again would leave a box, menu or chooser nobody waits for.
//
// It stands between the shell's parts and the processes' connections: every end the parts tell a
// process goes through it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

#include "ShellPeers.h"

namespace os::desktop {

// The most ended tokens kept per process. A repeated request follows its first copy closely (the
// process sends it again right after connecting), so the latest ends are the ones that matter, and
// a long-lived process does not make the list grow.
constexpr std::size_t ENDED_TOKENS_KEPT = 64;

class EndedRequests : public ShellPeers {
public:
    explicit EndedRequests(ShellPeers& peers) : peers_(peers) {}

    // Passes the event on, noting the token of a box answered, a menu or chooser ended.
    void tell(ClientId client, const protocol::ShellEvent& event) override;
    // The process itself took its request away.
    void closed(ClientId client, std::uint64_t token);
    // True when the desktop has already ended this request of the process.
    bool ended(ClientId client, std::uint64_t token) const;
    void forgetClient(ClientId client);

private:
    void note(ClientId client, std::uint64_t token);

    ShellPeers& peers_;
    std::map<ClientId, std::deque<std::uint64_t>> ended_;
};

}  // namespace os::desktop
