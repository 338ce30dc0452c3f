#pragma once
// A server of the machine as a process: one per place (the machine's daemon, a session's desktop),
// kept single by a lock file whose holder is the server's pid, reached through a Unix socket, and
// started detached by the first client that needs it.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/UniqueFd.h"

namespace os::detail {

// A server of the machine cannot be reached (or could not be started).
class ServerUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServerPlace {
    std::string socketPath;
    std::string lockPath;
    // The program and its arguments that start the server detached: the first process returns once
    // the server serves (exit 0) or could not (any other exit).
    std::vector<std::string> startCommand;
    // Where the person finds why a start failed, for the failure's text.
    std::string logHint;
};

// The pid of the process holding the lock file's write lock; none when nobody holds it.
std::optional<pid_t> lockHolder(const std::string& lockPath);

// Connects to the server. When none holds its lock and `startIfNone` is set, starts it once. Waits
// up to `timeout` for a server that is starting; throws ServerUnavailable when none answers in that
// time or it cannot be started.
UniqueFd connectToServer(const ServerPlace& place, bool startIfNone, std::chrono::milliseconds timeout);

// Waits up to `timeout` for the process to end; true when it has.
bool waitForProcessEnd(pid_t pid, std::chrono::milliseconds timeout);

}  // namespace os::detail
