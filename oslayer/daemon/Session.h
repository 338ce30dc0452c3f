#pragma once
// One client connection of the daemon, and who is at its other end. The daemon learns the client's
// process and account from the socket, never from what the client says.
#include <sys/types.h>

namespace os::daemon {

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Per-connection state lives here; a facility that hands out handles (the service control manager)
// keeps its table of them as a member, so they are released when the client disconnects.
class Session {
public:
    Session(const PeerCredentials& peer, bool administrator) : peer_(peer), administrator_(administrator) {}

    const PeerCredentials& peer() const { return peer_; }
    uid_t uid() const { return peer_.uid; }
    // The system account, or a user machine.conf names as an administrator.
    bool isAdministrator() const { return administrator_; }

    // Asked by a request that the daemon end once its reply is sent.
    void requestDaemonStop() { stopRequested_ = true; }
    bool daemonStopRequested() const { return stopRequested_; }

private:
    PeerCredentials peer_;
    bool administrator_;
    bool stopRequested_ = false;
};

}  // namespace os::daemon
