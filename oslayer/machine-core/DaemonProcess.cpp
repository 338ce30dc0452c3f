/*
 * Finds, starts and stops the daemon of a machine folder, whose socket, lock and log file all live
 * under that folder. A running daemon is known by the process holding its lock. Stopping it sends
 * a shutdown request over a connection that does not start a daemon, then waits for that process
 * to end.
 */
#include "machine-core/DaemonProcess.h"

#include <cstdlib>

#include "machine-core/DaemonConnection.h"
#include "os/Errors.h"
#include "protocol/DaemonRequests.h"
#include "protocol/Protocol.h"

namespace os::detail {

namespace {
constexpr const char* DAEMON_PROGRAM_VARIABLE = "OSLAYERD";

ServerPlace daemonPlace(const std::string& machineFolder) {
    return ServerPlace{protocol::daemonSocketPath(machineFolder), protocol::daemonLockPath(machineFolder),
                       {daemonProgram(), "--detach", machineFolder}, machineFolder + "/oslayerd.log"};
}
}  // namespace

std::string daemonProgram() {
    const char* configured = std::getenv(DAEMON_PROGRAM_VARIABLE);
    // An unset or empty OSLAYERD variable falls back to OSLAYERD_PROGRAM.
    return configured != nullptr && *configured != '\0' ? configured : OSLAYERD_PROGRAM;
}

std::optional<pid_t> runningDaemonPid(const std::string& machineFolder) {
    return lockHolder(protocol::daemonLockPath(machineFolder));
}

UniqueFd connectToDaemon(const std::string& machineFolder, bool startIfNone, std::chrono::milliseconds timeout) {
    return connectToServer(daemonPlace(machineFolder), startIfNone, timeout);
}

bool stopDaemon(const std::string& machineFolder, std::chrono::milliseconds timeout) {
    std::optional<pid_t> pid = runningDaemonPid(machineFolder);
    if (!pid) return false;
    // Passing false keeps a stop from launching a new daemon when the old one has just exited.
    DaemonConnection connection(connectToDaemon(machineFolder, false, timeout));
    DWORD status = callDaemon(connection, protocol::ShutdownRequest{});
    if (status != ERROR_SUCCESS)
        throw DaemonUnavailable("the daemon refuses to stop (error " + std::to_string(status) + ")");
    if (!waitForProcessEnd(*pid, timeout)) throw DaemonUnavailable("the daemon did not end in time");
    return true;
}

}  // namespace os::detail
