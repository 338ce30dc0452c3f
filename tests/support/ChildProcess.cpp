/*
 * Lets a test program run one of its own registered functions as a separate process, and starts
 * and reaps processes. Each KWZ_CHILD_MAIN registers its function in a static map during static
 * initialisation. The first registration also appends a ChildRunner listener. When GoogleTest
 * starts, that listener checks the process's own command line for the child flag and, if present,
 * runs the named function and exits before any test runs. childCommand builds that command line
 * from /proc/self/exe. ChildProcess spawns any command, optionally through setpriv, and caches the
 * exit status once waitpid has reaped it.
 */
#include "support/ChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "machine-core/DaemonProcess.h"

extern char** environ;

namespace testsupport {

namespace {

constexpr const char* CHILD_FLAG = "--kwz-child";

// A function-local static is built on first use. So registrations made from other files' static
// initialisers find the map ready, whatever order they run in.
std::map<std::string, ChildMain>& childMains() {
    static std::map<std::string, ChildMain> registered;
    return registered;
}

// The process's own command line.
std::vector<std::string> ownArguments() {
    // The file holds each argument followed by a NUL byte. For example,
    // "prog\0--kwz-child\0Name\0" splits into three arguments.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// Runs the requested child function, if the program was started for one, before any test: the
// test program's main belongs to GoogleTest, so the switch happens when it starts its run.
class ChildRunner : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        std::vector<std::string> arguments = ownArguments();
        // The command line needs the program, the flag and a name. For example, "prog --kwz-child
        // Name a b" runs Name with {"a", "b"}.
        if (arguments.size() < 3 || arguments[1] != CHILD_FLAG) return;
        auto main = childMains().find(arguments[2]);
        int status = EXIT_FAILURE;
        if (main == childMains().end())
            std::fprintf(stderr, "no child function %s\n", arguments[2].c_str());
        else
            status = main->second(std::vector<std::string>(arguments.begin() + 3, arguments.end()));
        // _Exit skips destructors and atexit handlers, GoogleTest's included. So stdio buffers are
        // flushed by hand first, and the child never reaches a test.
        std::fflush(nullptr);
        std::_Exit(status);
    }
};

// A child ended by a signal reports 128 plus the signal number, e.g. SIGKILL (9) gives 137.
int statusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

}  // namespace

bool registerChildMain(const char* name, ChildMain main) {
    // Appending only on the first registration installs one listener however many functions
    // register. GoogleTest's listener list takes ownership of it.
    if (childMains().empty()) ::testing::UnitTest::GetInstance()->listeners().Append(new ChildRunner);
    childMains()[name] = main;
    return true;
}

std::vector<std::string> childCommand(const std::string& name, const std::vector<std::string>& arguments) {
    char path[4096];
    // readlink writes no terminating NUL, so only the returned length of the buffer is used.
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) throw std::runtime_error("cannot find the test program");
    std::vector<std::string> command = {std::string(path, static_cast<std::size_t>(length)), CHILD_FLAG, name};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::vector<std::string> commandAsUser(uid_t user, const std::vector<std::string>& command) {
    const std::string id = std::to_string(user);
    // setpriv sets the real and effective uid and gid, using the same number for both, and drops
    // supplementary groups.
    std::vector<std::string> full = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
    full.insert(full.end(), command.begin(), command.end());
    return full;
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, std::optional<uid_t> user) {
    std::vector<std::string> full = user ? commandAsUser(*user, command) : command;
    std::vector<char*> argv;
    // argv points into the strings of full, which stay alive until the spawn call returns.
    for (std::string& argument : full) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // posix_spawnp returns its error number instead of setting errno, and it searches PATH for
    // argv[0].
    int error = ::posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) throw std::runtime_error("cannot start " + full[0] + ": " + std::strerror(error));
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    // A pid can be reaped only once, so a cached status is returned without calling waitpid again.
    if (exitStatus_) return exitStatus_;
    // The blocking waitpid below runs only after the end has been seen, so a timeout returns
    // without blocking.
    if (!os::detail::waitForProcessEnd(pid_, timeout)) return std::nullopt;
    int waitStatus = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid_, &waitStatus, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid_) exitStatus_ = statusOf(waitStatus);
    return exitStatus_;
}

void ChildProcess::kill() {
    if (exitStatus_) return;
    ::kill(pid_, SIGKILL);
    // The long timeout in effect waits until SIGKILL has ended the process and it has been reaped.
    wait(std::chrono::hours(1));
}

}  // namespace testsupport
