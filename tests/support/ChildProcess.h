#pragma once
// Processes started by tests. A test program can run one of its own functions as a separate
// process: KWZ_CHILD_MAIN(Name) defines the function, and childCommand("Name", arguments) is the
// command line that starts the test program again to run only it and exit with its result. A
// child may run under another account (for access tests; CI runs as root).
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using ChildMain = int (*)(const std::vector<std::string>& arguments);

// Registers a child function; used by KWZ_CHILD_MAIN at start-up.
bool registerChildMain(const char* name, ChildMain main);

#define KWZ_CHILD_MAIN(name)                                               \
    static int name##ChildMain(const std::vector<std::string>& arguments); \
    [[maybe_unused]] static const bool name##ChildRegistered =             \
        ::testsupport::registerChildMain(#name, &name##ChildMain);         \
    static int name##ChildMain([[maybe_unused]] const std::vector<std::string>& arguments)

// The command line that runs the child function `name` of this test program.
std::vector<std::string> childCommand(const std::string& name, const std::vector<std::string>& arguments = {});

// The uid tests take for an ordinary user.
constexpr uid_t NOBODY_UID = 65534;

// `command` run under `user`'s uid and gid without supplementary groups (through setpriv; the test
// must run as root).
std::vector<std::string> commandAsUser(uid_t user, const std::vector<std::string>& command);

// A started process. The object does not end it: TestMachine kills the processes it started.
class ChildProcess {
public:
    // Starts `command` (searched in PATH), as the current account or, with `user`, under that uid
    // and gid without supplementary groups.
    explicit ChildProcess(const std::vector<std::string>& command, std::optional<uid_t> user = std::nullopt);

    pid_t pid() const { return pid_; }
    // Waits up to `timeout` for the process to end and returns its exit status (128 + the signal
    // when a signal ended it), or nothing when it still runs.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool ended() const { return exitStatus_.has_value(); }
    // Kills the process if it still runs and waits for its end.
    void kill();

private:
    pid_t pid_ = 0;
    std::optional<int> exitStatus_;
};

}  // namespace testsupport
