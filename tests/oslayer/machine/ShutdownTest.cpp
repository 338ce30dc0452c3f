// A restart asked for through ExitWindowsEx is recorded in the machine, never carried out; it needs
// the shutdown privilege enabled in the asking process, as on Windows. Each case runs in a child
// process, since a privilege once enabled stays so for the whole process.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "os/Errors.h"
#include "os/Processes.h"
#include "os/Security.h"
#include "os/Shutdown.h"
#include "os/System.h"
#include "support/ChildReport.h"
#include "support/TestMachine.h"

namespace {

using testsupport::TestMachine;

// The last error of the first step that failed, 0 when all succeeded.
os::DWORD askForRestart(bool enable, os::DWORD tokenRights) {
    auto failure = [] { return os::GetLastError(); };
    if (enable) {
        os::HANDLE token = nullptr;
        if (!os::OpenProcessToken(os::GetCurrentProcess(), tokenRights, &token)) return failure();
        os::TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = os::SE_PRIVILEGE_ENABLED;
        if (!os::LookupPrivilegeValueW(nullptr, os::SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) return failure();
        const bool adjusted = os::AdjustTokenPrivileges(token, os::FALSE, &privileges, 0, nullptr, nullptr);
        const os::DWORD error = failure();
        os::CloseHandle(token);
        if (!adjusted || error != 0) return error;
    }
    return os::ExitWindowsEx(os::EWX_REBOOT | os::EWX_FORCE, 0) ? 0 : failure();
}

// arguments: report file, "enable" to enable the privilege before asking (with the token rights
// `arguments[2]`, hexadecimal, default 0x28) or "ask" to ask without it.
KWZ_CHILD_MAIN(AskForRestart) {
    const os::DWORD rights = arguments.size() > 2 ? std::stoul(arguments[2], nullptr, 16)
                                                  : os::TOKEN_ADJUST_PRIVILEGES | os::TOKEN_QUERY;
    const os::DWORD error = askForRestart(arguments.at(1) == "enable", rights);
    return testsupport::writeChildReport(arguments.at(0), {{"error", std::to_string(error)}}) ? 0 : 1;
}

// Runs the child and gives the error it reports.
std::string restartError(TestMachine& machine, std::vector<std::string> arguments,
                         std::optional<uid_t> user = std::nullopt, pid_t* pid = nullptr) {
    const std::string report = machine.hostPath("report.txt");
    EXPECT_TRUE(testsupport::prepareChildReport(report));
    arguments.insert(arguments.begin(), report);
    testsupport::ChildProcess& child = machine.startChild("AskForRestart", arguments, user);
    EXPECT_EQ(child.wait(TestMachine::PROCESS_TIMEOUT), 0);
    if (pid != nullptr) *pid = child.pid();
    return testsupport::readChildReport(report)["error"];
}

std::string requests(const TestMachine& machine) {
    std::ifstream in(machine.hostPath(os::SHUTDOWN_REQUESTS_FILE));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Shutdown, ARestartWithThePrivilegeIsRecordedWithWhoAskedForIt) {
    TestMachine machine;
    pid_t system = 0, user = 0;
    EXPECT_EQ(restartError(machine, {"enable"}, std::nullopt, &system), "0");
    EXPECT_EQ(restartError(machine, {"enable"}, testsupport::NOBODY_UID, &user), "0");
    EXPECT_EQ(requests(machine), "00000006 00000000 SYSTEM " + std::to_string(system) + "\n" +
                                     "00000006 00000000 nobody " + std::to_string(user) + "\n");
}

TEST(Shutdown, WithoutThePrivilegeNothingIsRecorded) {
    TestMachine machine;
    EXPECT_EQ(restartError(machine, {"ask"}), std::to_string(os::ERROR_PRIVILEGE_NOT_HELD));
    // A token opened for queries only cannot enable it.
    EXPECT_EQ(restartError(machine, {"enable", "8"}), std::to_string(os::ERROR_ACCESS_DENIED));
    EXPECT_EQ(requests(machine), "");
}

TEST(Shutdown, OnlyKnownPrivilegesAndFlagsAreAccepted) {
    TestMachine machine;
    os::LUID luid{};
    EXPECT_FALSE(os::LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &luid));
    EXPECT_EQ(os::GetLastError(), os::ERROR_NO_SUCH_PRIVILEGE);
    EXPECT_FALSE(os::ExitWindowsEx(0x1000, 0));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    os::HANDLE token = nullptr;
    EXPECT_FALSE(os::OpenProcessToken(reinterpret_cast<os::HANDLE>(0x1234), os::TOKEN_QUERY, &token));
    EXPECT_EQ(requests(machine), "");
}

}  // namespace
