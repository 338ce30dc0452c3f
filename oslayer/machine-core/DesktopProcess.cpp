#include "machine-core/DesktopProcess.h"

#include <cstdlib>
#include <stdexcept>

#include "machine-core/SessionFolder.h"
#include "protocol/DesktopRequests.h"

namespace os::detail {

namespace {
constexpr const char* DESKTOP_PROGRAM_VARIABLE = "OSLAYER_DESKTOP";
}

std::string desktopProgram() {
    const char* configured = std::getenv(DESKTOP_PROGRAM_VARIABLE);
    return configured != nullptr && *configured != '\0' ? configured : OSLAYER_DESKTOP_PROGRAM;
}

std::optional<pid_t> runningDesktopPid(const std::string& machineFolder, std::uint32_t session) {
    return lockHolder(protocol::desktopLockPath(protocol::sessionFolder(machineFolder, session)));
}

UniqueFd connectToDesktop(const std::string& machineFolder, std::uint32_t session, bool startIfNone,
                          std::chrono::milliseconds timeout) {
    std::string folder = protocol::sessionFolder(machineFolder, session);
    if (startIfNone) {
        try {
            folder = openSessionFolder(machineFolder, session);
        } catch (const std::runtime_error& failure) {
            throw ServerUnavailable(failure.what());
        }
    }
    const ServerPlace place{protocol::desktopSocketPath(folder),
                            protocol::desktopLockPath(folder),
                            {desktopProgram(), "--detach", "--session", std::to_string(session), machineFolder},
                            folder + "/" + protocol::DESKTOP_LOG_FILE};
    return connectToServer(place, startIfNone, timeout);
}

}  // namespace os::detail
