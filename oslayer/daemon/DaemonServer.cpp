/*
 * Serves the daemon: the constructor records the machine folder's identity and an eventfd,
 * listen() opens the signalfd and the socket, and run() polls socket, signals and eventfd until it
 * is told to stop. Each accepted connection goes into connections_ with its own thread, which runs
 * serve(), reads and dispatches frames, then marks itself finished and wakes the loop so that
 * reap() joins it. connections_ is shared by the loop and the client threads under
 * connectionsLock_, and any thread may set stopping_.
 */
#include "DaemonServer.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "DaemonLog.h"
#include "Session.h"
#include "machine-core/MachineAccounts.h"
#include "os/Errors.h"
#include "os/Threads.h"

namespace os::daemon {

using protocol::MessageReader;
using protocol::MessageWriter;
using protocol::RequestKind;

namespace {

// The socket is the door for every account of the machine; the daemon checks each request itself.
constexpr mode_t SOCKET_MODE = 0666;
constexpr int LISTEN_BACKLOG = 64;

// Device and inode together identify the folder, so a folder recreated at the same path counts as
// a different one.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

DaemonServer::DaemonServer(const std::string& machineFolder, const detail::MachineConfig& config,
                           std::chrono::milliseconds folderCheckInterval, std::chrono::milliseconds frameTimeLimit)
    : folder_(machineFolder),
      socketPath_(protocol::daemonSocketPath(machineFolder)),
      config_(config),
      folderCheckInterval_(folderCheckInterval),
      frameTimeLimit_(frameTimeLimit) {
    // The identity is taken once here, and folderGone() compares against it.
    if (::stat(folder_.c_str(), &folderIdentity_) != 0) throw systemError(folder_);
    // A nonblocking counter that any thread can write to make the loop's poll return.
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_) throw systemError("eventfd");
}

// Joins every connection thread still listed, finished or not.
DaemonServer::~DaemonServer() { reap(true); }

void DaemonServer::addHandler(protocol::Facility facility, RequestHandler& handler) { requests_.add(facility, handler); }

void DaemonServer::listen() {
    sigset_t endingSignals;
    sigemptyset(&endingSignals);
    sigaddset(&endingSignals, SIGTERM);
    sigaddset(&endingSignals, SIGINT);
    // The signalfd receives SIGTERM and SIGINT only because they are blocked, which lets run()
    // read them as events.
    signals_.reset(::signalfd(-1, &endingSignals, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signals_) throw systemError("signalfd");
    // Only a daemon holding the machine's lock gets here, so a socket file left behind is stale.
    ::unlink(socketPath_.c_str());
    listener_ = protocol::listenUnixSocket(socketPath_, LISTEN_BACKLOG);
    if (!listener_) throw systemError(socketPath_);
    // The mode is set after bind because the file that bind creates has its mode reduced by the
    // process's umask.
    if (::chmod(socketPath_.c_str(), SOCKET_MODE) != 0) throw systemError(socketPath_);
}

void DaemonServer::run() {
    logLine("serving " + folder_);
    while (!stopping_) {
        pollfd watched[] = {{listener_.get(), POLLIN, 0}, {signals_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        // The timeout makes the loop check the folder at least once per interval even with no
        // event; on EINTR every revents stays zero and the loop goes round again.
        int ready = ::poll(watched, 3, static_cast<int>(folderCheckInterval_.count()));
        if (ready < 0 && errno != EINTR) throw systemError("poll");
        if (watched[1].revents & POLLIN) {
            logLine("ending on a signal");
            break;
        }
        if (folderGone()) {
            logLine("ending: the machine folder is gone");
            break;
        }
        // Reading the eventfd resets its counter, so the next poll does not return at once.
        if (watched[2].revents & POLLIN) {
            std::uint64_t wakes = 0;
            (void)!::read(wake_.get(), &wakes, sizeof wakes);
        }
        if (watched[0].revents & POLLIN) accept();
        reap(false);
    }
    // Ending order: mark stopping, tell the handlers, remove the socket file, close the listener,
    // shut down each open client socket so that its thread's read returns, and finally join every
    // thread.
    stopping_ = true;
    requests_.daemonEnding();
    // A folder put in the place of ours may hold another machine's socket.
    if (!folderGone()) ::unlink(socketPath_.c_str());
    listener_.reset();
    {
        PlainLock guard(connectionsLock_);
        // shutdown is used rather than close because the client thread still owns the descriptor;
        // a socket already closed by finish() is skipped.
        for (Connection& connection : connections_)
            if (connection.socket) ::shutdown(connection.socket.get(), SHUT_RDWR);
    }
    reap(true);
    logLine("ended");
}

void DaemonServer::stop() {
    stopping_ = true;
    wakeLoop();
}

void DaemonServer::wakeLoop() {
    std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
}

bool DaemonServer::folderGone() const {
    struct stat now {};
    return ::stat(folder_.c_str(), &now) != 0 || !sameFile(now, folderIdentity_);
}

void DaemonServer::accept() {
    // A failed accept, or one whose peer credentials can't be read, is dropped and its socket
    // closed.
    detail::UniqueFd socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!socket) return;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return;
    const PeerCredentials peer{credentials.pid, credentials.uid, credentials.gid};
    PlainLock guard(connectionsLock_);
    // Accounts that may end the daemon are not capped; any other account is refused once it holds
    // MAX_CONNECTIONS_PER_ACCOUNT unfinished connections.
    if (!mayEndDaemon(peer.uid) && connectionsOf(peer.uid) >= protocol::MAX_CONNECTIONS_PER_ACCOUNT) {
        logLine("refusing client pid " + std::to_string(peer.pid) + ": account " + std::to_string(peer.uid) +
                " holds " + std::to_string(protocol::MAX_CONNECTIONS_PER_ACCOUNT) + " connections");
        return;
    }
    // connections_ is a list, so this element keeps its address while others are added or removed,
    // and the thread may hold a reference to it.
    Connection& connection = connections_.emplace_back();
    connection.socket = std::move(socket);
    connection.peer = peer;
    try {
        // The thread starts while the lock is held; its finish() takes the same lock, so it cannot
        // mark the entry before the entry is complete.
        connection.thread = startThread("oslayerd-client", [this, &connection] { serve(connection); });
    } catch (const std::system_error& error) {
        logLine("refusing client pid " + std::to_string(peer.pid) + ": " + error.what());
        // When no thread could be started, the new entry is removed and its socket closed.
        connections_.pop_back();
    }
}

std::size_t DaemonServer::connectionsOf(uid_t uid) const {
    // Finished connections still waiting for reap() do not count against the account.
    return static_cast<std::size_t>(std::count_if(
        connections_.begin(), connections_.end(),
        [uid](const Connection& connection) { return connection.peer.uid == uid && !connection.finished; }));
}

void DaemonServer::serve(Connection& connection) {
    {
        // What the session holds (such as service handles) is released before the client sees the end.
        Session session(connection.peer, detail::isAdministrator(connection.peer.uid, config_));
        converse(connection, session);
    }
    finish(connection);
}

void DaemonServer::converse(Connection& connection, Session& session) {
    const pid_t client = connection.peer.pid;
    try {
        // readFrame yields nothing when the client closes between frames, which ends the loop
        // normally.
        while (std::optional<std::string> body = protocol::readFrame(connection.socket.get(), frameTimeLimit_)) {
            MessageReader request(std::move(*body));
            auto kind = static_cast<RequestKind>(request.u16());
            MessageWriter fields;
            // The handler writes its fields into a writer of their own, so the reply is the 4-byte
            // status followed by those fields; a Hello reply, for example, is status 0, then the
            // version, then the pid.
            DWORD status = requests_.dispatch(session, kind, request, fields);
            MessageWriter reply;
            reply.u32(status);
            if (!protocol::writeFrame(connection.socket.get(), reply.body() + fields.body())) return;
            // The stop is checked only after the reply is written, so the client that asked gets
            // its answer first.
            if (session.daemonStopRequested()) {
                logLine("stop requested by pid " + std::to_string(client));
                stop();
                return;
            }
        }
    } catch (const protocol::ProtocolError& error) {
        // A protocol error closes the connection without a reply.
        logLine("dropping client pid " + std::to_string(client) + ": " + error.what());
    }
}

void DaemonServer::finish(Connection& connection) {
    {
        PlainLock guard(connectionsLock_);
        // The socket is closed under the lock, so run()'s shutdown loop never uses a descriptor
        // while it is being closed.
        connection.socket.reset();
        connection.finished = true;
    }
    wakeLoop();
}

void DaemonServer::reap(bool all) {
    // Entries are moved out under the lock and joined after it is released; a thread still in
    // finish() needs that lock, so joining while holding it could deadlock.
    std::list<Connection> ended;
    {
        PlainLock guard(connectionsLock_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            // The next position is taken first because splice moves `it` into `ended`.
            auto next = std::next(it);
            if (all || it->finished) ended.splice(ended.end(), connections_, it);
            it = next;
        }
    }
    // Their sockets close as the list goes, once no thread uses them.
    for (Connection& connection : ended)
        if (connection.thread.joinable()) connection.thread.join();
}

}  // namespace os::daemon
