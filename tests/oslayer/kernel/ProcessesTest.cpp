// Other processes through handles: the path of a process's program in Windows form, what an
// account may open, and a handle that outlives its process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/Processes.h"
#include "os/Sync.h"
#include "os/System.h"
#include "support/OwnedHandle.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

using testsupport::TestMachine;
using testsupport::waitUntil;

constexpr os::DWORD QUERY = os::PROCESS_QUERY_INFORMATION | os::PROCESS_VM_READ;

std::wstring imagePath(os::HANDLE process) {
    wchar_t buffer[os::MAX_PATH];
    os::DWORD n = os::GetModuleFileNameExW(process, nullptr, buffer, os::MAX_PATH);
    return n == 0 ? L"<error " + std::to_wstring(os::GetLastError()) + L">" : std::wstring(buffer, n);
}

class Processes : public ::testing::Test {
protected:
    // Starts a program installed in the machine (a copy of the host's sleep) at `hostRelative`.
    pid_t startInstalledProgram(const std::string& hostRelative, std::optional<uid_t> user = std::nullopt) {
        const std::filesystem::path host = machine_.hostPath(hostRelative);
        std::filesystem::create_directories(host.parent_path());
        std::filesystem::copy_file("/bin/sleep", host);
        return machine_.start({host.string(), "120"}, user).pid();
    }

    // The image path once the started process runs its program (a fork shows its parent's at first).
    std::wstring imagePathOnceStarted(os::HANDLE process, const std::wstring& expected) {
        std::wstring path;
        waitUntil([&] {
            path = imagePath(process);
            return path == expected;
        });
        return path;
    }

    TestMachine machine_;
};

TEST_F(Processes, AProgramOfTheMachineShowsItsWindowsPath) {
    pid_t pid = startInstalledProgram("drive_c/Program Files/KWZ TPN/Sleeper.exe");
    testsupport::OwnedHandle process(os::OpenProcess(QUERY, os::FALSE, static_cast<os::DWORD>(pid)));
    ASSERT_NE(process.get(), nullptr) << os::GetLastError();
    const std::wstring expected = L"C:\\Program Files\\KWZ TPN\\Sleeper.exe";
    EXPECT_EQ(imagePathOnceStarted(process.get(), expected), expected);

    wchar_t small[10];
    EXPECT_EQ(os::GetModuleFileNameExW(process.get(), nullptr, small, 10), 10u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(small, L"C:\\Progra");

    os::BOOL wow64 = os::TRUE;
    EXPECT_TRUE(os::IsWow64Process(process.get(), &wow64));
    EXPECT_FALSE(wow64);
}

TEST_F(Processes, AHandleOfAnEndedProcessNoLongerReadsItsProgram) {
    pid_t pid = startInstalledProgram("drive_c/KWZ/Sleeper.exe");
    testsupport::OwnedHandle process(os::OpenProcess(QUERY, os::FALSE, static_cast<os::DWORD>(pid)));
    ASSERT_NE(process.get(), nullptr);
    ASSERT_EQ(imagePathOnceStarted(process.get(), L"C:\\KWZ\\Sleeper.exe"), L"C:\\KWZ\\Sleeper.exe");
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(imagePath(process.get()), L"<error 299>");
}

TEST_F(Processes, AnOpenedProcessIsSignalledOnceItHasEnded) {
    pid_t pid = startInstalledProgram("drive_c/KWZ/Sleeper.exe");
    testsupport::OwnedHandle process(os::OpenProcess(QUERY, os::FALSE, static_cast<os::DWORD>(pid)));
    ASSERT_NE(process.get(), nullptr);
    EXPECT_EQ(os::WaitForSingleObject(process.get(), 0), os::WAIT_TIMEOUT);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(os::WaitForSingleObject(process.get(), static_cast<os::DWORD>(TestMachine::PROCESS_TIMEOUT.count())),
              os::WAIT_OBJECT_0);
    // Its exit code and its end are its parent's to know and cause.
    os::DWORD code = 0;
    EXPECT_FALSE(os::GetExitCodeProcess(process.get(), &code));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(os::TerminateProcess(process.get(), 1));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

// Its end is seen when it ends, as on Windows, not when its parent gets to reap it: a parent that
// reaps late (a busy one, or one that never does) leaves no waiter hanging.
TEST_F(Processes, AnOpenedProcessIsSignalledWhenItEndsThoughItsParentHasNotReapedIt) {
    pid_t pid = startInstalledProgram("drive_c/KWZ/Sleeper.exe");
    testsupport::OwnedHandle process(os::OpenProcess(QUERY, os::FALSE, static_cast<os::DWORD>(pid)));
    ASSERT_NE(process.get(), nullptr);
    ::kill(pid, SIGKILL);
    siginfo_t ended{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT), 0);  // a zombie now, unreaped
    EXPECT_EQ(os::WaitForSingleObject(process.get(), static_cast<os::DWORD>(TestMachine::PROCESS_TIMEOUT.count())),
              os::WAIT_OBJECT_0);
    ::waitpid(pid, nullptr, 0);
}

TEST_F(Processes, OpeningNeedsAProcessAndQueryRightsOnly) {
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    EXPECT_EQ(os::OpenProcess(QUERY, os::FALSE, static_cast<os::DWORD>(gone)), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(os::OpenProcess(QUERY, os::FALSE, 0), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    const os::DWORD PROCESS_TERMINATE = 0x0001;
    EXPECT_EQ(os::OpenProcess(PROCESS_TERMINATE, os::FALSE, os::GetCurrentProcessId()), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

TEST_F(Processes, AProgramOutsideTheMachineLiesOnDriveZ) {
    const std::wstring own = imagePath(os::GetCurrentProcess());
    EXPECT_EQ(own.substr(0, 3), L"Z:\\");
    EXPECT_EQ(own.substr(own.rfind(L'\\') + 1), L"test_oslayer");
}

// Exits with the last error of opening process `arguments[0]` ("self" for its own), 0 when it
// could be opened.
KWZ_CHILD_MAIN(OpenProcessById) {
    const os::DWORD pid = arguments.at(0) == "self" ? os::GetCurrentProcessId() : std::stoul(arguments.at(0));
    testsupport::OwnedHandle process(os::OpenProcess(QUERY, os::FALSE, pid));
    return process.get() != nullptr ? 0 : static_cast<int>(os::GetLastError());
}

TEST_F(Processes, AUserOpensOnlyItsOwnProcesses) {
    EXPECT_EQ(machine_.runChild("OpenProcessById", {std::to_string(::getpid())}, testsupport::NOBODY_UID),
              static_cast<int>(os::ERROR_ACCESS_DENIED));
    EXPECT_EQ(machine_.runChild("OpenProcessById", {"self"}, testsupport::NOBODY_UID), 0);
}

TEST_F(Processes, TheSystemAccountOpensEveryAccountsProcesses) {
    pid_t pid = startInstalledProgram("drive_c/KWZ/Sleeper.exe", testsupport::NOBODY_UID);
    testsupport::OwnedHandle process(os::OpenProcess(QUERY, os::FALSE, static_cast<os::DWORD>(pid)));
    ASSERT_NE(process.get(), nullptr) << os::GetLastError();
    EXPECT_EQ(imagePathOnceStarted(process.get(), L"C:\\KWZ\\Sleeper.exe"), L"C:\\KWZ\\Sleeper.exe");
}

}  // namespace
