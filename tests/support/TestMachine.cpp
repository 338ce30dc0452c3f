/*
 * Makes a machine folder from a MachineKind, forks and execs its daemon, and returns only after
 * connecting to it. It keeps the processes tests start so the destructor can kill them before the
 * daemon stops. ownDaemon_ holds the forked pid until it is reaped. daemonPid asks the machine
 * which daemon is running, which may be a different process.
 */
#include "support/TestMachine.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <stdexcept>

#include "machine-core/DaemonProcess.h"
#include "machine-core/DesktopProcess.h"
#include "machine-core/MachineConfig.h"
#include "machine-core/MachineSetup.h"

namespace testsupport {

namespace {

std::map<std::string, std::string> configValues(const MachineKind& kind) {
    std::map<std::string, std::string> values = {{"WindowsVersion", kind.windowsVersion},
                                                 {"Architecture", kind.architecture}};
    std::string administrators;
    // Joins the names with commas: {"a","b"} gives "a,b", and no names give an empty value.
    for (const std::string& name : kind.administrators) administrators += (administrators.empty() ? "" : ",") + name;
    values["Administrators"] = administrators;
    values["ShellFolderQueriesFail"] = kind.shellFolderQueriesFail ? "yes" : "no";
    values["AutoStartServices"] = kind.autoStartServices ? "yes" : "no";
    return values;
}

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

TestMachine::TestMachine(const MachineKind& kind, std::vector<std::string> daemonOptions)
    : daemonOptions_(std::move(daemonOptions)) {
    // The configuration is written before the daemon starts, because the daemon is given the
    // machine folder to serve.
    os::detail::createMachine(root(), os::detail::machineConfigFromValues(configValues(kind)));
    startDaemon();
}

TestMachine::~TestMachine() {
    for (ChildProcess& child : children_) child.kill();
    stopDaemon();
}

void TestMachine::startDaemon() {
    std::vector<std::string> command = {os::detail::daemonProgram(), "--folder-check-ms",
                                        std::to_string(FOLDER_CHECK_INTERVAL.count())};
    command.insert(command.end(), daemonOptions_.begin(), daemonOptions_.end());
    command.push_back(root());
    // argv is built before the fork, so the child only calls prctl, getppid, execv and _exit.
    std::vector<char*> argv;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t parent = ::getpid();
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot fork the daemon");
    if (child == 0) {
        // The daemon ends with the test program, even when the test program crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent has already died before prctl took effect, the death signal would never
        // come, so the child exits instead of running on as an orphan.
        if (::getppid() != parent) ::_exit(EXIT_FAILURE);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ownDaemon_ = child;
    os::detail::connectToDaemon(root(), false, PROCESS_TIMEOUT);
}

void TestMachine::stopDaemon() {
    // The daemon found running is signalled first and given PROCESS_TIMEOUT to end. Only if it
    // does not is the test failed and the daemon killed.
    if (std::optional<pid_t> pid = daemonPid()) {
        ::kill(*pid, SIGTERM);
        if (!os::detail::waitForProcessEnd(*pid, PROCESS_TIMEOUT)) {
            ADD_FAILURE() << "the daemon did not end on SIGTERM";
            ::kill(*pid, SIGKILL);
            os::detail::waitForProcessEnd(*pid, PROCESS_TIMEOUT);
        }
    }
    // A forked daemon that has already ended stays a zombie until reaped, so its pid cannot have
    // been reused and SIGKILL is harmless. Reaping here leaves no zombie.
    if (ownDaemon_ != 0) {
        ::kill(ownDaemon_, SIGKILL);
        reap(ownDaemon_);
        ownDaemon_ = 0;
    }
}

std::optional<pid_t> TestMachine::daemonPid() const { return os::detail::runningDaemonPid(root()); }

void TestMachine::killDaemon() {
    std::optional<pid_t> pid = daemonPid();
    // In a void function ASSERT_TRUE returns early, so nothing below runs without a daemon.
    ASSERT_TRUE(pid.has_value()) << "no daemon serves the machine";
    ::kill(*pid, SIGKILL);
    ASSERT_TRUE(os::detail::waitForProcessEnd(*pid, PROCESS_TIMEOUT));
    // Only the forked daemon is this process's child, so only it can be reaped here.
    if (*pid == ownDaemon_) {
        reap(ownDaemon_);
        ownDaemon_ = 0;
    }
}

std::optional<pid_t> TestMachine::desktopPid(std::uint32_t session) const {
    return os::detail::runningDesktopPid(root(), session);
}

void TestMachine::killDesktop(std::uint32_t session) {
    std::optional<pid_t> pid = desktopPid(session);
    ASSERT_TRUE(pid.has_value()) << "no desktop serves session " << session;
    ::kill(*pid, SIGKILL);
    ASSERT_TRUE(os::detail::waitForProcessEnd(*pid, PROCESS_TIMEOUT));
}

ChildProcess& TestMachine::start(const std::vector<std::string>& command, std::optional<uid_t> user) {
    // The daemon's socket admits every account and checks each request itself.
    if (user) letOtherAccountsEnter();
    return children_.emplace_back(command, user);
}

ChildProcess& TestMachine::startChild(const std::string& name, const std::vector<std::string>& arguments,
                                      std::optional<uid_t> user) {
    return start(childCommand(name, arguments), user);
}

int TestMachine::run(const std::vector<std::string>& command, std::optional<uid_t> user) {
    ChildProcess& child = start(command, user);
    std::optional<int> status = child.wait(PROCESS_TIMEOUT);
    // On a timeout the test fails without stopping, the child is killed and the run reports -1.
    if (!status) {
        ADD_FAILURE() << command.front() << " did not end in time";
        child.kill();
        return -1;
    }
    return *status;
}

int TestMachine::runChild(const std::string& name, const std::vector<std::string>& arguments,
                          std::optional<uid_t> user) {
    return run(childCommand(name, arguments), user);
}

}  // namespace testsupport
