#pragma once
// A session's desktop as a process: finding it, starting it and reaching it.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/UniqueFd.h"
#include "machine-core/ServerProcess.h"

namespace os::detail {

// How long a process waits for a desktop that is starting.
constexpr std::chrono::milliseconds DESKTOP_START_TIMEOUT{10000};

// The desktop's program: the environment variable OSLAYER_DESKTOP, else the one built with this
// library.
std::string desktopProgram();

// The pid of the desktop serving the session; none when none serves it.
std::optional<pid_t> runningDesktopPid(const std::string& machineFolder, std::uint32_t session);

// Ends every session's desktop of the machine (SIGTERM, as at a log-off) and waits until each
// has ended; the sessions whose desktops ended, in order. Throws ServerUnavailable for a desktop
// that outlives `timeout`.
std::vector<std::uint32_t> stopDesktops(const std::string& machineFolder, std::chrono::milliseconds timeout);

// Connects to the session's desktop. When none serves it and `startIfNone` is set, makes the
// session's folder when missing and starts one detached. Throws ServerUnavailable.
UniqueFd connectToDesktop(const std::string& machineFolder, std::uint32_t session, bool startIfNone,
                          std::chrono::milliseconds timeout);

}  // namespace os::detail
