#include "support/AgentProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

AgentProcess::AgentProcess(const std::string& program, const std::vector<std::string>& arguments) {
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make the agent's pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::vector<std::string> command = {program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int error = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
    if (error != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    std::optional<json> ready = nextEvent("ready");
    if (!ready) throw std::runtime_error("the agent stand-in did not get ready");
    ready_ = *ready;
}

AgentProcess::~AgentProcess() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0 && !exitStatus_) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (output_ >= 0) ::close(output_);
}

void AgentProcess::request(const json& line) {
    const std::string text = line.dump() + "\n";
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write to the agent stand-in");
    const std::string op = line.value("op", "");
    if (op != "send" && op != "stop") {
        std::optional<json> done = nextEvent("done");
        if (!done || (*done)["op"] != op) throw std::runtime_error("the agent stand-in refused " + line.dump());
    }
}

std::optional<json> AgentProcess::readReport(Clock::time_point deadline) {
    for (;;) {
        std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            json report = json::parse(line, nullptr, false);
            if (!report.is_discarded()) return report;
            continue;
        }
        pollfd wait{output_, POLLIN, 0};
        if (::poll(&wait, 1, remainingMs(deadline)) <= 0) return std::nullopt;
        char buffer[4096];
        ssize_t count = ::read(output_, buffer, sizeof buffer);
        if (count <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

std::optional<json> AgentProcess::nextEvent(const std::string& event) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if ((*it)["event"] == event) {
            json report = *it;
            kept_.erase(it);
            return report;
        }
    }
    const auto deadline = Clock::now() + EVENT_TIMEOUT;
    while (std::optional<json> report = readReport(deadline)) {
        if ((*report)["event"] == event) return report;
        kept_.push_back(*report);
    }
    // What came instead is the first clue when an awaited event is missing.
    std::cerr << "no \"" << event << "\" event from the agent stand-in; it reported instead:";
    for (const json& other : kept_) std::cerr << "\n  " << other.dump();
    std::cerr << std::endl;
    return std::nullopt;
}

std::optional<int> AgentProcess::waitForExit() {
    const auto deadline = Clock::now() + EVENT_TIMEOUT;
    while (!exitStatus_) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else if (Clock::now() >= deadline) {
            return std::nullopt;
        } else {
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 5);
        }
    }
    return exitStatus_;
}

}  // namespace testsupport
