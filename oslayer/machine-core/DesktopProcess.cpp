/*
 * Finds, stops and connects to the desktops of a machine's sessions, each reached through files in
 * its session folder: a lock file whose holder is the running desktop, a socket and a log.
 * stopDesktops lists the numeric folders under the sessions folder and ends each session's desktop
 * in ascending order. connectToDesktop builds a ServerPlace from the same folder and hands it to
 * connectToServer, adding a start command only when it may start a desktop.
 */
#include "machine-core/DesktopProcess.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "machine-core/SessionFolder.h"
#include "protocol/DesktopRequests.h"

namespace os::detail {

namespace {
constexpr const char* DESKTOP_PROGRAM_VARIABLE = "OSLAYER_DESKTOP";
}

std::string desktopProgram() {
    const char* configured = std::getenv(DESKTOP_PROGRAM_VARIABLE);
    // An unset variable and an empty one both fall back to the program built with the library.
    return configured != nullptr && *configured != '\0' ? configured : OSLAYER_DESKTOP_PROGRAM;
}

std::optional<pid_t> runningDesktopPid(const std::string& machineFolder, std::uint32_t session) {
    return lockHolder(protocol::desktopLockPath(protocol::sessionFolder(machineFolder, session)));
}

std::vector<std::uint32_t> stopDesktops(const std::string& machineFolder, std::chrono::milliseconds timeout) {
    std::vector<std::uint32_t> sessions;
    std::error_code unreadable;
    // A missing or unreadable sessions folder sets `unreadable` instead of throwing, so the loop
    // runs zero times and the result is empty.
    for (const auto& entry : std::filesystem::directory_iterator(machineFolder + "/" + protocol::SESSIONS_FOLDER, unreadable)) {
        const std::string name = entry.path().filename().string();
        // Only names of 1 to 9 decimal digits count as sessions, and nine digits stay below 10^9,
        // so the value fits a uint32_t. For example "3" gives session 3, while "tmp" and
        // "0123456789" are skipped.
        if (name.empty() || name.size() > 9 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        sessions.push_back(static_cast<std::uint32_t>(std::stoul(name)));
    }
    std::sort(sessions.begin(), sessions.end());
    std::vector<std::uint32_t> ended;
    for (std::uint32_t session : sessions) {
        // A session whose lock has no holder has no desktop to end and is left out of the result.
        const std::optional<pid_t> pid = runningDesktopPid(machineFolder, session);
        if (!pid) continue;
        // ESRCH means the desktop ended between the lock lookup and the signal; the wait below
        // then still counts it as ended.
        if (::kill(*pid, SIGTERM) != 0 && errno != ESRCH)
            throw ServerUnavailable("the desktop of session " + std::to_string(session) + " cannot be ended");
        // Each desktop gets the whole timeout on its own, so the total wait can reach the timeout
        // times the number of sessions. The first failure throws and leaves later sessions'
        // desktops running.
        if (!waitForProcessEnd(*pid, timeout))
            throw ServerUnavailable("the desktop of session " + std::to_string(session) + " did not end in time");
        ended.push_back(session);
    }
    return ended;
}

UniqueFd connectToDesktop(const std::string& machineFolder, std::uint32_t session, bool startIfNone,
                          std::chrono::milliseconds timeout) {
    std::string folder = protocol::sessionFolder(machineFolder, session);
    if (startIfNone) {
        try {
            // Only a caller that may start a desktop makes the session folder, and the path
            // openSessionFolder returns replaces the computed one. A folder failure is rethrown as
            // ServerUnavailable, so callers catch one type.
            folder = openSessionFolder(machineFolder, session);
        } catch (const std::runtime_error& failure) {
            throw ServerUnavailable(failure.what());
        }
    }
    // The start command is left empty here and filled below only when starting is allowed.
    ServerPlace place{protocol::desktopSocketPath(folder), protocol::desktopLockPath(folder), {},
                      folder + "/" + protocol::DESKTOP_LOG_FILE};
    // The program is looked up only to start one: a connection alone reads no environment variable,
    // since the desktop link's thread connects again so while other threads may change them.
    if (startIfNone)
        place.startCommand = {desktopProgram(), "--detach", "--session", std::to_string(session), machineFolder};
    return connectToServer(place, startIfNone, timeout);
}

}  // namespace os::detail
