#pragma once
// The daemon's service loop: listens on <machine>/oslayerd.sock, gives each client connection a
// thread and a Session, and hands each request to the handler of its facility. It ends when told
// (stop(), a Shutdown request, SIGTERM or SIGINT) or when its machine folder disappears.
//
// Every account of the machine may connect, so no account may exhaust the daemon: its connections
// are capped, a connection costs memory only for the bytes it has sent, a frame must arrive whole
// within a time limit, and a connection that breaks the protocol is closed at once.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <list>
#include <map>
#include <string>
#include <thread>

#include "RequestDispatcher.h"
#include "Session.h"
#include "foundation/UniqueFd.h"
#include "machine-core/MachineConfig.h"
#include "os/PlainMutex.h"
#include "protocol/Protocol.h"

namespace os::daemon {

class DaemonServer {
public:
    // How often the daemon looks whether its machine folder still exists.
    static constexpr std::chrono::milliseconds DEFAULT_FOLDER_CHECK_INTERVAL{1000};
    // How long a client may take to send a frame once it has begun one. A client writes a frame in
    // one go, so only a stalled or hostile one takes seconds; it would hold its thread and its
    // buffer for as long as it stalled.
    static constexpr std::chrono::milliseconds DEFAULT_FRAME_TIME_LIMIT{10000};

    DaemonServer(const std::string& machineFolder, const detail::MachineConfig& config,
                 std::chrono::milliseconds folderCheckInterval, std::chrono::milliseconds frameTimeLimit);
    ~DaemonServer();
    DaemonServer(const DaemonServer&) = delete;
    DaemonServer& operator=(const DaemonServer&) = delete;

    // Each facility's handler, before listen(); it must outlive the server.
    void addHandler(protocol::Facility facility, RequestHandler& handler);
    // Listens on the machine's socket, replacing a stale one; throws std::runtime_error.
    // SIGTERM and SIGINT must be blocked in every thread before (run() takes them).
    void listen();
    // Serves clients until the daemon is told to end or its folder is gone.
    void run();
    // Ends run(); callable from any thread.
    void stop();

private:
    struct Connection {
        // Closed by the connection's thread as it ends, under connectionsLock_.
        detail::UniqueFd socket;
        PeerCredentials peer;
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void accept();
    // The connections of `uid` still served; connectionsLock_ held.
    std::size_t connectionsOf(uid_t uid) const REQUIRES(connectionsLock_);
    void serve(Connection& connection);
    void converse(Connection& connection, Session& session);
    // Closes the connection now, so its client learns of the end at once, and has the loop join its
    // thread.
    void finish(Connection& connection);
    bool folderGone() const;
    // Has run() look at once at its connections and whether to stop.
    void wakeLoop();
    // Joins the threads of connections that have ended (all of them when `all`).
    void reap(bool all);

    std::string folder_;
    std::string socketPath_;
    const detail::MachineConfig& config_;
    std::chrono::milliseconds folderCheckInterval_;
    std::chrono::milliseconds frameTimeLimit_;
    struct stat folderIdentity_ {};
    RequestDispatcher requests_;
    detail::UniqueFd listener_;
    detail::UniqueFd signals_;
    detail::UniqueFd wake_;
    std::atomic<bool> stopping_{false};
    PlainMutex connectionsLock_;
    std::list<Connection> connections_ GUARDED_BY(connectionsLock_);
};

}  // namespace os::daemon
