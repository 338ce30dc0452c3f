/*
 * Runs a child through posix_spawn with its standard input and output duplicated onto two pipes.
 * The parent keeps the write end of one as input_ and the read end of the other as output_.
 * nextLine gathers reads in pending_ and hands out whole lines. waitForExit polls waitpid and
 * stores the status in exitStatus_. The destructor reads exitStatus_ to decide whether the child
 * still has to be killed and reaped.
 */
#include "support/PipedProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

// How long waitForExit sleeps between non-blocking waitpid checks.
constexpr std::chrono::milliseconds EXIT_POLL{5};

// Clamps to 0 once the deadline has passed, so poll makes one last check without blocking.
int remainingMs(PipedProcess::Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PipedProcess::Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PipedProcess::PipedProcess(std::vector<std::string> command) {
    int toChild[2];
    int fromChild[2];
    // With O_CLOEXEC, the child keeps only the copies that dup2 puts on descriptors 0 and 1, and
    // none of the original pipe ends.
    if (::pipe2(toChild, O_CLOEXEC) != 0) throw std::runtime_error("cannot make the pipes of " + command.at(0));
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        throw std::runtime_error("cannot make the pipes of " + command.at(0));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::vector<char*> argv;
    // argv points into `command`, which is taken by value and lives until posix_spawn has
    // returned.
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // posix_spawn does no PATH search, so argv[0] must be a path to the program.
    const int error = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
    if (error != 0) {
        ::close(input_);
        ::close(output_);
        throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(error));
    }
}

// Closing input_ first gives the child end of file on its standard input. A process already reaped
// by waitForExit is not signalled again, because its pid may have been reused.
PipedProcess::~PipedProcess() {
    ::close(input_);
    if (!exitStatus_) {
        ::kill(pid_, SIGKILL);
        // Reaping leaves no zombie behind. The loop retries only when a signal interrupts waitpid.
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(output_);
}

bool PipedProcess::write(const std::string& text) {
    // A short write counts as a failure and is not retried.
    return ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::optional<std::string> PipedProcess::nextLine(Clock::time_point deadline) {
    for (;;) {
        // A line already buffered is returned without touching the pipe. The bytes after it stay
        // in pending_ for later calls.
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        pollfd wait{output_, POLLIN, 0};
        // A timeout (0) and a poll error (-1) both give nothing.
        if (::poll(&wait, 1, remainingMs(deadline)) <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t count = ::read(output_, buffer, sizeof buffer);
        // Zero means the output has ended. Any partial line without a newline stays in pending_
        // and is never returned.
        if (count <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

std::optional<int> PipedProcess::waitForExit(Clock::time_point deadline) {
    while (!exitStatus_) {
        int status = 0;
        // For example, a child killed by SIGKILL (9) gives 137.
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        else if (Clock::now() >= deadline)
            return std::nullopt;
        else
            std::this_thread::sleep_for(EXIT_POLL);
    }
    return exitStatus_;
}

}  // namespace testsupport
