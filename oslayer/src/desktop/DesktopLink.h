#pragma once
// The process's one connection to its session's desktop, shared by all its threads, and its window
// socket (WindowSocket.h).
//
// The connection is made by the first call that needs the desktop, starting the desktop when none
// serves the session. A connection that breaks (the desktop ended) is made again by the
// `desktop-link` thread with back-off; the process then announces its top-level windows and
// session registrations again (a desktop that started again posts "TaskbarCreated" to the windows
// it knew from before), and the reconnect hooks run (the notification area adds its icons again).
//
// Requests take turns on the connection: a caller sends its request and reads frames until its
// reply, handing the messages the desktop posts before it to their windows. The desktop-link thread
// reads what comes between requests, and the window socket.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/DesktopEntry.h"
#include "desktop/WindowSocket.h"
#include "foundation/UniqueFd.h"
#include "os/PlainMutex.h"
#include "os/Types.h"
#include "protocol/DesktopRequests.h"

namespace os::detail {

class DesktopLink {
public:
    static DesktopLink& instance();

    // Sends a request and reads its reply's fields. Throws ServerUnavailable when no desktop can be
    // reached or started, protocol::ProtocolError for a reply off the protocol.
    DWORD call(const protocol::MessageWriter& request, protocol::MessageReader& reply);

    template <class Request>
    DWORD call(Request request, typename Request::Reply& reply) {
        protocol::MessageReader fields{std::string()};
        const DWORD status = call(protocol::requestMessage(request), fields);
        if (protocol::replyCarriesFields<Request>(status)) reply = protocol::readWhole<typename Request::Reply>(fields);
        return status;
    }

    // Sends a notice, with `connectFirst` connecting first (and starting the desktop) when needed.
    // Never fails: a notice that cannot go out now is made up for by the announcements on the next
    // connection.
    void notice(const protocol::MessageWriter& notice, bool connectFirst);

    // True when the process runs in a machine, where its session has a desktop.
    bool inMachine() const;

    // Opens the window socket when it is not open yet; false when there is no machine or it cannot
    // be opened.
    bool openWindowSocket();

    // Lets the calling thread (which owns a top-level window) take messages from the window socket
    // itself while it waits in GetMessageW: the message then reaches its queue without waking the
    // desktop-link thread first. While any thread watches so, the desktop-link thread only looks
    // for messages left waiting (a thread that peeks instead of waiting) every
    // WATCHED_SOCKET_CHECK; when the last such thread ends, it watches the socket again itself.
    void watchWindowSocketFromThisThread();

    // Runs `hook` after every new connection to a desktop (the first one too), on the thread that
    // made it, with no lock held.
    void addConnectHook(std::function<void()> hook);

private:
    DesktopLink();
    // The machine folder and session, or false outside a machine (no desktop is tried then).
    bool place(std::string& machineFolder, std::string& sessionFolder) const;
    // Follows the process and its place, then connects there; true when connected now or already.
    bool connect(bool start, bool& fresh) REQUIRES(lock_);
    // Connects (starting the desktop with `start`) to the place last followed, says hello and
    // announces the windows; true when connected now or already. It reads no environment variable,
    // so the desktop-link thread can call it while another thread changes the environment.
    bool connectToPlace(bool start, bool& fresh) REQUIRES(lock_);
    // Sends a request on the connection and reads its reply; drops the connection and throws
    // ServerUnavailable when it breaks. `delivered` tells whether the request went out.
    DWORD exchange(const protocol::MessageWriter& request, protocol::MessageReader& reply,
                   bool* delivered = nullptr) REQUIRES(lock_);
    // A process that forked keeps nothing of its parent's connection, socket or thread; one pointed
    // at another machine or session (OSLAYER_ROOT, OSLAYER_SESSION) nothing of the old session's.
    // Only the threads that call the link read the place from the environment: the host's setenv
    // may move the block that a getenv of another thread walks, and a process (its tests above all)
    // changes variables on its own threads, not on the link's.
    void followProcessAndPlace() REQUIRES(lock_);
    void announceAll(bool again) REQUIRES(lock_);
    void drop() REQUIRES(lock_);
    void send(const protocol::MessageWriter& message) REQUIRES(lock_);
    void runConnectHooks();
    void ensureThread() REQUIRES(lock_);
    void wake() REQUIRES(lock_);
    void serve();
    // Reads one frame that came between requests; false when the connection broke.
    void readBetweenRequests(std::uint64_t generation);
    // Takes what waits on the window socket when `fd` still is its descriptor; false when not.
    bool deliverFromWindowSocket(int fd);
    // A thread began or ended watching the window socket itself.
    void countWatchingThread(int change);

    PlainMutex lock_;
    UniqueFd socket_ GUARDED_BY(lock_);
    std::uint64_t generation_ GUARDED_BY(lock_) = 0;
    std::uint32_t lastDesktopPid_ GUARDED_BY(lock_) = 0;
    std::chrono::steady_clock::time_point nextStart_ GUARDED_BY(lock_);
    bool threadStarted_ GUARDED_BY(lock_) = false;
    WindowSocket windowSocket_ GUARDED_BY(lock_);
    UniqueFd wakeEvent_ GUARDED_BY(lock_);
    pid_t owner_ GUARDED_BY(lock_) = 0;
    // The place last followed; the session folder is empty outside a machine.
    std::string machineFolder_ GUARDED_BY(lock_);
    DWORD session_ GUARDED_BY(lock_) = 0;
    std::string sessionFolder_ GUARDED_BY(lock_);
    int watchingThreads_ GUARDED_BY(lock_) = 0;

    PlainMutex hooksLock_;
    std::vector<std::function<void()>> hooks_ GUARDED_BY(hooksLock_);
};

// The announcement of a top-level window.
protocol::WindowShownNotice windowShownNotice(const TopLevelWindow& window, bool again);
protocol::WireWindow wireWindow(HWND window);

}  // namespace os::detail
