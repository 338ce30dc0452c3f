#pragma once
// The machine's daemon as a process: finding it, starting it, reaching it and stopping it.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "foundation/UniqueFd.h"
#include "machine-core/ServerProcess.h"

namespace os::detail {

// The machine's daemon cannot be reached (or could not be started).
using DaemonUnavailable = ServerUnavailable;

// How long a client waits for a daemon that is starting.
constexpr std::chrono::milliseconds DAEMON_START_TIMEOUT{10000};

// The daemon's program: the environment variable OSLAYERD, else the one built with this library.
std::string daemonProgram();

// The pid of the daemon serving the machine (the holder of its lock); none when none serves it.
std::optional<pid_t> runningDaemonPid(const std::string& machineFolder);

// Connects to the machine's daemon. When none serves the machine and
// `startIfNone` is set, starts one detached. Waits up to `timeout` for a daemon that is starting;
// throws DaemonUnavailable when none answers in that time or one cannot be started.
UniqueFd connectToDaemon(const std::string& machineFolder, bool startIfNone, std::chrono::milliseconds timeout);

// Asks the machine's daemon to end and waits up to `timeout` until it has. False when none served
// the machine; throws DaemonUnavailable when the daemon refuses (5) or does not end in time.
bool stopDaemon(const std::string& machineFolder, std::chrono::milliseconds timeout);

}  // namespace os::detail
