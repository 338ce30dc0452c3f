// Console control events from the host's signals (Console.h). The signal handler only writes the
// event to a pipe; the dispatching thread reads it and calls the handlers, which may do anything.
#include "os/Console.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/Win32Result.h"
#include "os/Errors.h"
#include "os/PlainMutex.h"
#include "os/Threads.h"

namespace os {

namespace {

constexpr int DEFAULT_EXIT_CODE = 0x3A;  // low byte of STATUS_CONTROL_C_EXIT

struct SignalEvent {
    int signal;
    DWORD event;
};
constexpr SignalEvent SIGNAL_EVENTS[] = {
    {SIGINT, CTRL_C_EVENT}, {SIGQUIT, CTRL_BREAK_EVENT}, {SIGTERM, CTRL_CLOSE_EVENT}, {SIGHUP, CTRL_CLOSE_EVENT}};

PlainMutex handlersLock;
std::vector<PHANDLER_ROUTINE> handlers GUARDED_BY(handlersLock);
int eventPipe[2] = {-1, -1};

void onSignal(int signal) {
    const int saved = errno;
    for (const SignalEvent& mapping : SIGNAL_EVENTS)
        if (mapping.signal == signal) {
            const auto event = static_cast<unsigned char>(mapping.event);
            [[maybe_unused]] const ssize_t written = write(eventPipe[1], &event, 1);
        }
    errno = saved;
}

void dispatchEvents() {
    unsigned char event = 0;
    while (read(eventPipe[0], &event, 1) == 1) {
        std::vector<PHANDLER_ROUTINE> current;
        {
            PlainLock lock(handlersLock);
            current.assign(handlers.rbegin(), handlers.rend());
        }
        const bool handled = std::any_of(current.begin(), current.end(),
                                         [&](PHANDLER_ROUTINE handler) { return handler(event) != FALSE; });
        if (!handled) std::_Exit(DEFAULT_EXIT_CODE);
    }
}

bool startDispatcher() {
    if (pipe2(eventPipe, O_CLOEXEC) != 0) return false;
    // The dispatcher serves the process until it ends, which does not wait for it.
    startThread("console-events", dispatchEvents).detach();
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const SignalEvent& mapping : SIGNAL_EVENTS) sigaction(mapping.signal, &action, nullptr);
    return true;
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
    if (handler == nullptr) return detail::reportResult(ERROR_INVALID_PARAMETER);
    static const bool started = startDispatcher();
    if (!started) return detail::reportResult(ERROR_NOT_ENOUGH_MEMORY);
    PlainLock lock(handlersLock);
    if (add) {
        handlers.push_back(handler);
        return TRUE;
    }
    auto found = std::find(handlers.begin(), handlers.end(), handler);
    if (found == handlers.end()) return detail::reportResult(ERROR_INVALID_PARAMETER);
    handlers.erase(found);
    return TRUE;
}

}  // namespace os
