/*
 * Keeps one process-wide connection to the session's desktop server, located through the machine
 * folder named by an environment variable. Callers send requests (call) or one-way notices
 * (notice) under lock_. Each first checks for a fork or a changed session, then connects,
 * handshakes and re-announces the process's windows, starting the desktop only when asked. A
 * detached service thread polls a wake eventfd, the connection and the window socket, dispatches
 * unsolicited frames, and reconnects with backoff when a desktop it knew goes away. generation_
 * counts every change of connection, so work planned from an older snapshot is skipped.
 */
#include "desktop/DesktopLink.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "base/Machine.h"
#include "base/ObjectNamespace.h"
#include "desktop/HtmlDialogLink.h"
#include "desktop/ShellLink.h"
#include "machine-core/DesktopClient.h"
#include "machine-core/SessionFolder.h"
#include "os/Threads.h"

namespace os::detail {

namespace {

using Clock = std::chrono::steady_clock;

// Reconnection after the desktop went: soon at first, then at most twice a second.
constexpr std::chrono::milliseconds FIRST_RECONNECT_DELAY{20};
constexpr std::chrono::milliseconds LONGEST_RECONNECT_DELAY{500};
// After a failed start, calls do not start a desktop again for this long (each would wait for it).
constexpr std::chrono::milliseconds START_RETRY_PAUSE{2000};
// The desktop sends whole frames; one that stops halfway is a desktop gone wrong.
constexpr std::chrono::milliseconds FRAME_TIME_LIMIT{10000};
constexpr const char* MACHINE_CONF = "machine.conf";
// While threads take the window socket's messages themselves, how often the desktop-link thread
// looks for one none of them took.
constexpr std::chrono::milliseconds WATCHED_SOCKET_CHECK{20};

// Turns a posted message from the wire back into a window handle and Win32 arguments, and posts it
// locally.
void dispatchPosted(const protocol::PostedMessage& posted) {
    postToWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(posted.window)), posted.message,
                 static_cast<WPARAM>(posted.wParam), static_cast<LPARAM>(posted.lParam));
}

}  // namespace

// The handle's pointer value itself travels as the wire identifier; dispatchPosted reverses it.
protocol::WireWindow wireWindow(HWND window) {
    return static_cast<protocol::WireWindow>(reinterpret_cast<std::uintptr_t>(window));
}

protocol::WindowShownNotice windowShownNotice(const TopLevelWindow& window, bool again) {
    protocol::WindowShownNotice notice;
    notice.window = wireWindow(window.handle);
    notice.className = window.className.substr(0, protocol::MAX_CLASS_NAME_CHARACTERS);
    notice.title = window.title.substr(0, protocol::MAX_TITLE_CHARACTERS);
    notice.x = window.rect.left;
    notice.y = window.rect.top;
    // A rectangle with right below left, such as left 10 and right 4, reports width 0 rather than
    // a negative one.
    notice.width = std::max<std::int32_t>(0, window.rect.right - window.rect.left);
    notice.height = std::max<std::int32_t>(0, window.rect.bottom - window.rect.top);
    notice.visible = window.visible;
    notice.again = again;
    notice.caption = window.caption;
    return notice;
}

DesktopLink& DesktopLink::instance() {
    static DesktopLink* link = new DesktopLink;  // its thread runs until the process ends
    return *link;
}

DesktopLink::DesktopLink() {
    {
        // owner_ records the creating process, so a fork can later be detected by comparing pids.
        PlainLock guard(lock_);
        owner_ = ::getpid();
        wakeEvent_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    }
    // The process's HTML dialogs show on this desktop; a desktop that started again gets their
    // pages again after the windows' announcements.
    static HtmlDialogLink* const dialogs = new HtmlDialogLink;  // in use as long as the process's dialogs
    offerHtmlDialogDesktop(dialogs);
    // Each fresh connection re-sends the dialogs' pages; runConnectHooks runs this after lock_ is
    // released.
    addConnectHook([] { resendHtmlDialogPages(); });
}

bool DesktopLink::place(std::string& machineFolder, std::string& sessionFolder) const {
    // Quietly nothing outside a machine: windows work in any process, the session's desktop only in
    // a machine.
    const char* root = std::getenv(MACHINE_ROOT_VARIABLE);
    // Without the variable, or with an empty value, the process is outside any machine and no
    // desktop is used.
    if (root == nullptr || *root == '\0') return false;
    machineFolder = root;
    while (machineFolder.size() > 1 && machineFolder.back() == '/') machineFolder.pop_back();
    // A folder without the machine configuration file does not count as a machine.
    if (::access((machineFolder + "/" + MACHINE_CONF).c_str(), F_OK) != 0) return false;
    sessionFolder = protocol::sessionFolder(machineFolder, currentSession());
    return true;
}

bool DesktopLink::inMachine() const {
    std::string machineFolder, sessionFolder;
    return place(machineFolder, sessionFolder);
}

void DesktopLink::followProcessAndPlace() {
    // A child of fork inherits this state but not the service thread. It gets a new wake eventfd,
    // clears threadStarted_ so a thread starts again, and forgets the parent's desktop.
    if (owner_ != ::getpid()) {
        // The parent's descriptors are its own; the child closes its copies and starts afresh.
        socket_.reset();
        windowSocket_ = WindowSocket();
        wakeEvent_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        threadStarted_ = false;
        lastDesktopPid_ = 0;
        nextStart_ = {};
        ++generation_;
        owner_ = ::getpid();
    }
    std::string machineFolder, sessionFolder;
    place(machineFolder, sessionFolder);
    // An unchanged session folder, including staying outside a machine (both empty), keeps the
    // current connection.
    if (sessionFolder == sessionFolder_) return;
    // Moving to another session or machine, or out of one, drops both sockets. An empty folder
    // then makes later connects fail quietly.
    socket_.reset();
    windowSocket_ = WindowSocket();
    lastDesktopPid_ = 0;
    // A desktop that could not start for the old session says nothing of the new one's.
    nextStart_ = {};
    ++generation_;
    machineFolder_ = machineFolder;
    session_ = currentSession();
    sessionFolder_ = sessionFolder;
    wake();
}

bool DesktopLink::connect(bool start, bool& fresh) {
    followProcessAndPlace();
    return connectToPlace(start, fresh);
}

bool DesktopLink::connectToPlace(bool start, bool& fresh) {
    fresh = false;
    // An open connection is reused and is not reported as fresh, so the hooks do not run again.
    if (socket_) return true;
    if (sessionFolder_.empty()) return false;
    // During the pause after a failed start, the call still tries to reach a desktop that is
    // already running, but does not launch one.
    if (start && Clock::now() < nextStart_) start = false;
    try {
        UniqueFd socket = connectToDesktop(machineFolder_, session_, start,
                                           start ? DESKTOP_START_TIMEOUT : std::chrono::milliseconds(0));
        protocol::DesktopHelloRequest hello;
        if (!protocol::writeFrame(socket.get(), protocol::requestMessage(hello).body()))
            throw ServerUnavailable("the desktop closed the connection");
        protocol::MessageReader fields{std::string()};
        const DWORD status = readDesktopReply(socket.get(), fields, dispatchPosted, shellEventArrived, dispatchDialogInput);
        protocol::DesktopHelloRequest::Reply reply;
        if (status == 0) reply = protocol::readWhole<protocol::DesktopHelloRequest::Reply>(fields);
        if (status != 0 || reply.desktopVersion != protocol::DESKTOP_PROTOCOL_VERSION)
            throw ServerUnavailable("the desktop speaks another protocol");
        // A reply from a different desktop process than the last one means the desktop restarted,
        // so windows are announced with again set. On the first connection lastDesktopPid_ is 0.
        const bool again = lastDesktopPid_ != 0 && lastDesktopPid_ != reply.desktopPid;
        socket_ = std::move(socket);
        // The socket is stored before announcing, because announceAll sends through socket_.
        ++generation_;
        lastDesktopPid_ = reply.desktopPid;
        announceAll(again);
        // A send failure during announcing has dropped the socket again.
        if (!socket_) return false;
        fresh = true;
        ensureThread();
        wake();
        return true;
    } catch (const std::exception&) {
        // Only a failed attempt that tried to start a desktop begins the pause; a start is tried
        // again 2000 ms later.
        if (start) nextStart_ = Clock::now() + START_RETRY_PAUSE;
        return false;
    }
}

// Notices need no reply. Session registrations go through exchange, which needs a connection, so
// the loop stops once a failed send has dropped it.
void DesktopLink::announceAll(bool again) {
    for (const TopLevelWindow& window : allTopLevelWindows()) {
        protocol::WindowShownNotice notice = windowShownNotice(window, again);
        send(protocol::requestMessage(notice));
    }
    for (HWND window : sessionNotificationWindows()) {
        protocol::RegisterSessionRequest request;
        request.window = wireWindow(window);
        protocol::MessageReader ignored{std::string()};
        if (!socket_) return;
        exchange(protocol::requestMessage(request), ignored);
    }
}

// Bumping generation_ makes the service thread ignore readiness it saw on the old descriptor; wake
// makes it poll again without that descriptor.
void DesktopLink::drop() {
    socket_.reset();
    ++generation_;
    wake();
}

void DesktopLink::send(const protocol::MessageWriter& message) {
    if (socket_ && !protocol::writeFrame(socket_.get(), message.body())) drop();
}

DWORD DesktopLink::exchange(const protocol::MessageWriter& request, protocol::MessageReader& reply, bool* delivered) {
    // delivered tells call whether the request reached the desktop, which decides whether the
    // request may be repeated.
    if (delivered != nullptr) *delivered = false;
    if (!socket_ || !protocol::writeFrame(socket_.get(), request.body())) {
        drop();
        throw ServerUnavailable("the desktop has gone");
    }
    if (delivered != nullptr) *delivered = true;
    try {
        return readDesktopReply(socket_.get(), reply, dispatchPosted, shellEventArrived, dispatchDialogInput);
    } catch (const ServerUnavailable&) {
        drop();
        throw;
    } catch (const protocol::ProtocolError& error) {
        drop();
        throw ServerUnavailable(error.what());
    }
}

DWORD DesktopLink::call(const protocol::MessageWriter& request, protocol::MessageReader& reply) {
    bool fresh = false;
    DWORD status = 0;
    {
        PlainLock guard(lock_);
        if (!connect(true, fresh)) throw ServerUnavailable("no desktop serves the session");
        bool delivered = false;
        try {
            status = exchange(request, reply, &delivered);
        } catch (const ServerUnavailable&) {
            // A connection that broke before this request (the desktop ended while the process was
            // idle) is made again once: the request did not reach the old desktop.
            if (delivered || fresh || !connect(true, fresh)) throw;
            status = exchange(request, reply);
        }
    }
    // Hooks run only after lock_ is released, so a hook that calls back into the link does not try
    // to take lock_ while it is held.
    if (fresh) runConnectHooks();
    return status;
}

void DesktopLink::notice(const protocol::MessageWriter& notice, bool connectFirst) {
    bool fresh = false;
    {
        PlainLock guard(lock_);
        followProcessAndPlace();
        // Without connectFirst, the notice goes out only on an existing connection and is
        // otherwise dropped.
        if (connectFirst) connect(true, fresh);
        send(notice);
    }
    if (fresh) runConnectHooks();
}

bool DesktopLink::openWindowSocket() {
    PlainLock guard(lock_);
    followProcessAndPlace();
    if (windowSocket_.isOpen()) return true;
    if (sessionFolder_.empty()) return false;
    std::string sessionFolder;
    try {
        sessionFolder = openSessionFolder(machineFolder_, session_);
    } catch (const std::runtime_error&) {
        return false;
    }
    if (!windowSocket_.open(sessionFolder)) return false;
    // The service thread delivers the window socket's messages unless threads watch it themselves.
    ensureThread();
    wake();
    return true;
}

void DesktopLink::watchWindowSocketFromThisThread() {
    int fd = -1;
    {
        PlainLock guard(lock_);
        if (!windowSocket_.isOpen()) return;
        fd = windowSocket_.fd();
    }
    // Only this thread reads its own watch list (MessageWait), so the descriptor it watches is its
    // own too; the thread's end is counted when its watch goes.
    struct ThreadWatch {
        int fd = -1;
        ~ThreadWatch() {
            if (fd >= 0) DesktopLink::instance().countWatchingThread(-1);
        }
    };
    // Each thread keeps one watch. A repeated call with the same descriptor does nothing, and a
    // new descriptor replaces the old watch without counting the thread twice.
    thread_local ThreadWatch watch;
    if (watch.fd == fd) return;
    if (watch.fd >= 0)
        stopWatchingDuringMessageWait(watch.fd);
    else
        countWatchingThread(+1);
    watch.fd = fd;
    watchDuringMessageWait(fd, [this, fd] {
        // Delivery fails only when the descriptor is no longer the open window socket.
        if (deliverFromWindowSocket(fd)) return;
        // The socket was replaced (another machine or session); the next window watches the new one.
        stopWatchingDuringMessageWait(fd);
        watch.fd = -1;
        countWatchingThread(-1);
    });
}

void DesktopLink::countWatchingThread(int change) {
    PlainLock guard(lock_);
    // While watchingThreads_ is above zero, the service thread stops polling the window socket
    // directly and drains it every 20 ms instead; wake makes it see the change.
    watchingThreads_ += change;
    wake();
}

bool DesktopLink::deliverFromWindowSocket(int fd) {
    PlainLock guard(lock_);
    if (!windowSocket_.isOpen() || windowSocket_.fd() != fd) return false;
    windowSocket_.deliverNext();
    return true;
}

void DesktopLink::addConnectHook(std::function<void()> hook) {
    PlainLock guard(hooksLock_);
    hooks_.push_back(std::move(hook));
}

void DesktopLink::runConnectHooks() {
    std::vector<std::function<void()>> hooks;
    {
        PlainLock guard(hooksLock_);
        hooks = hooks_;
    }
    for (const auto& hook : hooks) hook();
}

void DesktopLink::ensureThread() {
    if (threadStarted_) return;
    threadStarted_ = true;
    // Detached: the link is never destroyed, and its thread serves the process until it ends.
    startThread("desktop-link", [this] { serve(); }).detach();
}

void DesktopLink::wake() {
    const std::uint64_t one = 1;
    // The eventfd counter only needs to become nonzero, so a failed write is ignored.
    if (wakeEvent_) (void)!::write(wakeEvent_.get(), &one, sizeof one);
}

void DesktopLink::readBetweenRequests(std::uint64_t generation) {
    PlainLock guard(lock_);
    // A connection replaced since the service thread took its snapshot is left alone, so no frame
    // is read on stale readiness.
    if (!socket_ || generation_ != generation) return;
    // A caller may have taken what woke the poll while it waited for its reply.
    pollfd waiting = {socket_.get(), POLLIN, 0};
    if (::poll(&waiting, 1, 0) <= 0) return;
    try {
        std::optional<std::string> frame = protocol::readFrame(socket_.get(), FRAME_TIME_LIMIT);
        // No frame drops the connection. So does a frame of an unknown kind, or one that fails to
        // parse.
        if (!frame) {
            drop();
            return;
        }
        protocol::MessageReader reader(std::move(*frame));
        protocol::DesktopFrame kind{};
        reader(kind);
        // A reply nobody waits for is off the protocol.
        if (kind == protocol::DesktopFrame::Post) {
            dispatchPosted(protocol::readWhole<protocol::PostedMessage>(reader));
        } else if (kind == protocol::DesktopFrame::Shell) {
            shellEventArrived(protocol::readWhole<protocol::ShellEvent>(reader));
        } else if (kind == protocol::DesktopFrame::Dialog) {
            dispatchDialogInput(protocol::readWhole<protocol::DialogInputFrame>(reader));
        } else {
            drop();
        }
    } catch (const protocol::ProtocolError&) {
        drop();
    }
}

void DesktopLink::serve() {
    // Reconnect delays double after each failed try, up to 500 ms: 20, 40, 80, 160, 320, 500, 500.
    // A success or a live connection resets them to 20 ms.
    std::chrono::milliseconds delay = FIRST_RECONNECT_DELAY;
    Clock::time_point nextReconnect = Clock::now() + delay;
    for (;;) {
        int connection = -1, windows = -1, wakeEvent = -1;
        std::uint64_t generation = 0;
        bool reconnect = false;
        bool watchedElsewhere = false;
        {
            // Descriptors and state are copied under lock_, then polled without it, so callers are
            // not blocked during the wait.
            PlainLock guard(lock_);
            connection = socket_ ? socket_.get() : -1;
            windows = windowSocket_.isOpen() ? windowSocket_.fd() : -1;
            watchedElsewhere = windows >= 0 && watchingThreads_ > 0;
            wakeEvent = wakeEvent_.get();
            generation = generation_;
            // The service thread reconnects only after a desktop was reached and then lost; before
            // that, only callers connect.
            reconnect = !socket_ && lastDesktopPid_ != 0;
        }
        std::chrono::milliseconds timeout{-1};
        if (reconnect)
            timeout = std::max(std::chrono::milliseconds(0),
                               std::chrono::ceil<std::chrono::milliseconds>(nextReconnect - Clock::now()));
        if (watchedElsewhere && (timeout.count() < 0 || timeout > WATCHED_SOCKET_CHECK)) timeout = WATCHED_SOCKET_CHECK;
        // poll ignores a negative descriptor, so a missing connection, or a window socket that
        // threads watch, is not polled.
        pollfd watched[3] = {{wakeEvent, POLLIN, 0}, {connection, POLLIN, 0}, {watchedElsewhere ? -1 : windows, POLLIN, 0}};
        if (::poll(watched, 3, static_cast<int>(timeout.count())) < 0) continue;
        if ((watched[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            (void)!::read(wakeEvent, &count, sizeof count);
        }
        if ((watched[2].revents & POLLIN) != 0) deliverFromWindowSocket(windows);
        // Messages the watching threads left are drained one at a time, until none is ready or the
        // socket has changed.
        if (watchedElsewhere) {
            pollfd left = {windows, POLLIN, 0};
            while (::poll(&left, 1, 0) > 0 && (left.revents & POLLIN) != 0 && deliverFromWindowSocket(windows)) {
            }
        }
        // Any event, including a hang-up, goes to readBetweenRequests, which checks the generation
        // and readiness again under lock_.
        if (watched[1].revents != 0) readBetweenRequests(generation);
        if (!reconnect) {
            delay = FIRST_RECONNECT_DELAY;
            nextReconnect = Clock::now() + delay;
        } else if (Clock::now() >= nextReconnect) {
            bool fresh = false;
            {
                PlainLock guard(lock_);
                // This never starts a desktop: the service thread only rejoins one that is already
                // running.
                connectToPlace(false, fresh);
            }
            delay = fresh ? FIRST_RECONNECT_DELAY : std::min(delay * 2, LONGEST_RECONNECT_DELAY);
            nextReconnect = Clock::now() + delay;
            if (fresh) runConnectHooks();
        }
    }
}

}  // namespace os::detail
