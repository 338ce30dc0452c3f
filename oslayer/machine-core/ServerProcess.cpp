/*
 * Finds, starts and reaches a place's server process. connectToServer retries the socket with
 * doubling delays. When nothing answers and lockHolder finds no holder, it runs
 * startDetachedServer once, which spawns the start command and waits for its first process to
 * exit. waitForProcessEnd watches a pid through a pidfd.
 */
#include "machine-core/ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "protocol/Protocol.h"

extern char** environ;

namespace os::detail {

namespace {

using Clock = std::chrono::steady_clock;

// Retries of a connection to a server that is starting: short at first, never long.
constexpr std::chrono::milliseconds FIRST_RETRY_DELAY{1};
constexpr std::chrono::milliseconds LONGEST_RETRY_DELAY{50};

// Runs the start command and waits for its first process, which returns once the server serves.
void startDetachedServer(const ServerPlace& place) {
    // argv needs mutable char pointers, so it points into this copy, which lives until the spawn
    // is done.
    std::vector<std::string> arguments = place.startCommand;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    int error = ::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) throw ServerUnavailable("cannot start " + arguments[0] + ": " + std::strerror(error));
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A process that ignores SIGCHLD cannot learn the outcome; the connection attempts will tell.
    if (waited == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        throw ServerUnavailable(arguments[0] + " could not start (see " + place.logHint + ")");
}

}  // namespace

std::optional<pid_t> lockHolder(const std::string& lockPath) {
    UniqueFd file(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC));
    // A missing lock file means no server holds it.
    if (!file) return std::nullopt;
    // F_GETLK asks whether a write lock over the whole file (start and length zero) could be
    // placed; it answers F_UNLCK when nothing blocks it, otherwise the holder's pid.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(file.get(), F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return std::nullopt;
    return lock.l_pid;
}

UniqueFd connectToServer(const ServerPlace& place, bool startIfNone, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    // The delays run 1, 2, 4, 8, 16, 32 ms, then 50 ms each.
    std::chrono::milliseconds delay = FIRST_RETRY_DELAY;
    bool started = false;
    while (true) {
        UniqueFd socket = protocol::connectUnixSocket(place.socketPath);
        if (socket) return socket;
        // errno is saved before lockHolder and sleeping can change it.
        int error = errno;
        // A start happens at most once per call; a held lock means a server is starting or
        // serving, so the loop only waits.
        if (startIfNone && !started && !lockHolder(place.lockPath)) {
            startDetachedServer(place);
            started = true;
            // Retries at once without checking the deadline, since startDetachedServer returns
            // only after its first process has exited.
            continue;
        }
        // The deadline is checked only after a failed attempt, so a zero timeout still tries once.
        if (Clock::now() >= deadline)
            throw ServerUnavailable("nothing answers at " + place.socketPath + ": " + std::strerror(error));
        std::this_thread::sleep_for(delay);
        delay = std::min(delay * 2, LONGEST_RETRY_DELAY);
    }
}

bool waitForProcessEnd(pid_t pid, std::chrono::milliseconds timeout) {
    UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    // pidfd_open fails with ESRCH when no process has the pid, which counts as ended; any other
    // failure reports it still running.
    if (!handle) return errno == ESRCH;
    pollfd ended = {handle.get(), POLLIN, 0};
    int ready;
    do {
        // A pidfd becomes readable when its process ends; a timeout makes poll return 0, giving
        // false.
        ready = ::poll(&ended, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

}  // namespace os::detail
