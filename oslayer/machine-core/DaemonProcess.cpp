#include "machine-core/DaemonProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "machine-core/DaemonConnection.h"
#include "os/Errors.h"
#include "protocol/Protocol.h"

extern char** environ;

namespace os::detail {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* DAEMON_PROGRAM_VARIABLE = "OSLAYERD";
// Retries of a connection to a daemon that is starting: short at first, never long.
constexpr std::chrono::milliseconds FIRST_RETRY_DELAY{1};
constexpr std::chrono::milliseconds LONGEST_RETRY_DELAY{50};

// Starts `oslayerd --detach <folder>` and waits for its first process, which returns once the
// daemon serves the machine.
void startDetachedDaemon(const std::string& machineFolder) {
    std::string program = daemonProgram();
    std::vector<std::string> arguments = {program, "--detach", machineFolder};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int error = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) throw DaemonUnavailable("cannot start " + program + ": " + std::strerror(error));
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A process that ignores SIGCHLD cannot learn the outcome; the connection attempts will tell.
    if (waited == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        throw DaemonUnavailable("the daemon could not serve " + machineFolder + " (see its oslayerd.log)");
}

}  // namespace

std::string daemonProgram() {
    const char* configured = std::getenv(DAEMON_PROGRAM_VARIABLE);
    return configured != nullptr && *configured != '\0' ? configured : OSLAYERD_PROGRAM;
}

std::optional<pid_t> runningDaemonPid(const std::string& machineFolder) {
    UniqueFd file(::open(protocol::daemonLockPath(machineFolder).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return std::nullopt;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(file.get(), F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return std::nullopt;
    return lock.l_pid;
}

UniqueFd connectToDaemon(const std::string& machineFolder, bool startIfNone, std::chrono::milliseconds timeout) {
    const std::string socketPath = protocol::daemonSocketPath(machineFolder);
    const Clock::time_point deadline = Clock::now() + timeout;
    std::chrono::milliseconds delay = FIRST_RETRY_DELAY;
    bool started = false;
    while (true) {
        UniqueFd socket = protocol::connectUnixSocket(socketPath);
        if (socket.valid()) return socket;
        int error = errno;
        if (startIfNone && !started && !runningDaemonPid(machineFolder)) {
            startDetachedDaemon(machineFolder);
            started = true;
            continue;
        }
        if (Clock::now() >= deadline)
            throw DaemonUnavailable("no daemon answers at " + socketPath + ": " + std::strerror(error));
        std::this_thread::sleep_for(delay);
        delay = std::min(delay * 2, LONGEST_RETRY_DELAY);
    }
}

bool waitForProcessEnd(pid_t pid, std::chrono::milliseconds timeout) {
    UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!handle.valid()) return errno == ESRCH;
    pollfd ended = {handle.get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&ended, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool stopDaemon(const std::string& machineFolder, std::chrono::milliseconds timeout) {
    std::optional<pid_t> pid = runningDaemonPid(machineFolder);
    if (!pid) return false;
    DaemonConnection connection(connectToDaemon(machineFolder, false, timeout));
    protocol::MessageReader reply("");
    DWORD status = connection.call(protocol::MessageWriter(protocol::RequestKind::Shutdown), reply);
    if (status != ERROR_SUCCESS)
        throw DaemonUnavailable("the daemon refuses to stop (error " + std::to_string(status) + ")");
    if (!waitForProcessEnd(*pid, timeout)) throw DaemonUnavailable("the daemon did not end in time");
    return true;
}

}  // namespace os::detail
