#include "support/PipePeerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds DEADLINE{20};
constexpr std::chrono::milliseconds EXIT_POLL{5};

}  // namespace

PipePeerProcess::PipePeerProcess(const std::vector<std::string>& steps, bool asOtherUser) {
    std::vector<std::string> arguments;
    if (asOtherUser) {
        const std::string id = std::to_string(OTHER_USER_ID);
        arguments = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
    }
    arguments.push_back(PIPE_PEER_PROGRAM);
    arguments.insert(arguments.end(), steps.begin(), steps.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int toPeer[2], fromPeer[2];
    if (pipe2(toPeer, O_CLOEXEC) != 0 || pipe2(fromPeer, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], STDOUT_FILENO);
    int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toPeer[0]);
    close(fromPeer[1]);
    input_ = toPeer[1];
    output_ = fromPeer[0];
    if (failed != 0) throw std::runtime_error("cannot start the pipe peer");
}

PipePeerProcess::~PipePeerProcess() {
    if (!reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(input_);
    close(output_);
}

std::string PipePeerProcess::nextLine() {
    const auto deadline = Clock::now() + DEADLINE;
    for (;;) {
        auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{output_, POLLIN, 0};
        if (left <= 0 || poll(&entry, 1, static_cast<int>(left)) <= 0) return std::string();
        char buffer[4096];
        ssize_t count = read(output_, buffer, sizeof buffer);
        if (count <= 0) return std::string();
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

void PipePeerProcess::resume() {
    [[maybe_unused]] ssize_t written = write(input_, "\n", 1);
}

int PipePeerProcess::waitForExit() {
    const auto deadline = Clock::now() + DEADLINE;
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(EXIT_POLL);
    }
    return -1;
}

}  // namespace testsupport
