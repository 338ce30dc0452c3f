#pragma once
// One client connection of the daemon, and who is at its other end. The daemon learns the client's
// process and account from the socket, never from what the client says.
#include <sys/types.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "machine-core/MachineAccounts.h"
#include "protocol/Protocol.h"

namespace os::daemon {

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The accounts that may end the daemon: the system account, and the account the daemon runs as
// (which could end it by a signal anyway).
inline bool mayEndDaemon(uid_t uid) { return uid == detail::SYSTEM_ACCOUNT_UID || uid == ::geteuid(); }

// What a facility keeps for one connection, such as the service control manager's handles. It is
// destroyed with the session, when the client disconnects, which releases what it holds.
class ConnectionState {
public:
    virtual ~ConnectionState() = default;
};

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

    // The state `facility` keeps for this connection; null until the facility sets it. Only the
    // connection's own thread uses them.
    ConnectionState* state(protocol::Facility facility) const {
        auto found = states_.find(facility);
        return found == states_.end() ? nullptr : found->second.get();
    }
    void setState(protocol::Facility facility, std::unique_ptr<ConnectionState> state) {
        states_[facility] = std::move(state);
    }

private:
    PeerCredentials peer_;
    bool administrator_;
    bool stopRequested_ = false;
    std::map<protocol::Facility, std::unique_ptr<ConnectionState>> states_;
};

}  // namespace os::daemon
