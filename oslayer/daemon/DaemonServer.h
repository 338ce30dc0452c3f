#pragma once
// The daemon's service loop: listens on <machine>/oslayerd.sock, gives each client connection a
// thread and a Session, and hands each request to the handler of its facility. It ends when told
// (stop(), a Shutdown request, SIGTERM or SIGINT) or when its machine folder disappears.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <list>
#include <map>
#include <string>
#include <thread>

#include "MachineConfig.h"
#include "Protocol.h"
#include "RequestHandler.h"
#include "UniqueFd.h"
#include "os/PlainMutex.h"

namespace os::daemon {

class Session;

class DaemonServer {
public:
    // How often the daemon looks whether its machine folder still exists.
    static constexpr std::chrono::milliseconds DEFAULT_FOLDER_CHECK_INTERVAL{1000};

    DaemonServer(const std::string& machineFolder, const detail::MachineConfig& config,
                 std::chrono::milliseconds folderCheckInterval);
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
        detail::UniqueFd socket;
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void accept();
    void serve(Connection& connection);
    DWORD dispatch(Session& session, protocol::RequestKind kind, protocol::MessageReader& request,
                   protocol::MessageWriter& reply);
    bool folderGone() const;
    // Joins the threads of connections that have ended (all of them when `all`).
    void reap(bool all);

    std::string folder_;
    std::string socketPath_;
    const detail::MachineConfig& config_;
    std::chrono::milliseconds folderCheckInterval_;
    struct stat folderIdentity_ {};
    std::map<protocol::Facility, RequestHandler*> handlers_;
    detail::UniqueFd listener_;
    detail::UniqueFd signals_;
    detail::UniqueFd wake_;
    std::atomic<bool> stopping_{false};
    PlainMutex connectionsLock_;
    std::list<Connection> connections_ GUARDED_BY(connectionsLock_);
};

}  // namespace os::daemon
