#pragma once
// A program a test starts with its standard input and output joined to the test: the test writes to
// it and reads the lines it prints, each wait bounded by a deadline. The process is killed, if it
// still runs, and reaped when the object goes.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class PipedProcess {
public:
    using Clock = std::chrono::steady_clock;

    // Starts `command`, whose first word is the program's path; throws when it cannot be started.
    explicit PipedProcess(std::vector<std::string> command);
    ~PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Writes `text` whole to the process's standard input; false when it could not.
    bool write(const std::string& text);
    // The next line the process printed, without its line end; nothing when none came before
    // `deadline` or its output ended.
    std::optional<std::string> nextLine(Clock::time_point deadline);
    // The exit status once the process has ended (128 + the signal when a signal ended it); nothing
    // when it still ran at `deadline`.
    std::optional<int> waitForExit(Clock::time_point deadline);

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    std::optional<int> exitStatus_;
};

}  // namespace testsupport
