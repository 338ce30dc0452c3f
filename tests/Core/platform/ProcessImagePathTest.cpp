// The image path of a process and the folder of the running program, in Windows form.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "PlatformProbe.h"
#include "os/System.h"
#include "platform/ProcessImagePath.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramPath.h"

namespace {

using platformtest::runProbe;
using platformtest::utf8;
using testsupport::TestMachine;
using namespace std::chrono_literals;

KWZ_CHILD_MAIN(ProcessImagePath) {
    vq::StackStringTempl<> path;
    const bool opened = vq::getProcessImagePath(static_cast<os::DWORD>(std::stoul(arguments.at(1))), path);
    return testsupport::writeChildReport(arguments.at(0), {{"path", utf8(path)}, {"opened", opened ? "yes" : "no"}})
               ? 0
               : 1;
}

// Starts a copy of the host's sleep installed at `hostRelative` in the machine and waits until the
// process runs it.
pid_t startInstalledProgram(TestMachine& machine, const std::string& hostRelative) {
    const std::filesystem::path program = machine.hostPath(hostRelative);
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file("/bin/sleep", program);
    const pid_t pid = machine.start({program.string(), "120"}).pid();
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const auto deadline = std::chrono::steady_clock::now() + TestMachine::PROCESS_TIMEOUT;
    std::error_code error;
    while (std::filesystem::read_symlink(link, error) != program && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    return pid;
}

TEST(ProcessImagePath, IsTheUpperCasePathOfTheProcesssProgram) {
    TestMachine machine;
    const pid_t pid = startInstalledProgram(machine, "drive_c/Program Files/KWZ TPN/Monitor.exe");
    testsupport::ChildReport image = runProbe(machine, "ProcessImagePath", {std::to_string(pid)});
    EXPECT_EQ(image["path"], "C:\\PROGRAM FILES\\KWZ TPN\\MONITOR.EXE");
    EXPECT_EQ(image["opened"], "yes");
}

TEST(ProcessImagePath, OnA64BitMachineANativeSystemProgramIsNamedThroughSysnative) {
    TestMachine machine(TestMachine::windows7x64());
    const pid_t pid = startInstalledProgram(machine, "drive_c/Windows/System32/kwzsvc.exe");
    testsupport::ChildReport image = runProbe(machine, "ProcessImagePath", {std::to_string(pid)});
    EXPECT_EQ(image["path"], "C:\\WINDOWS\\SYSNATIVE\\KWZSVC.EXE");
    EXPECT_EQ(image["opened"], "yes");
}

TEST(ProcessImagePath, AProcessThatCannotBeOpenedIsTheSystem) {
    TestMachine machine;
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    testsupport::ChildReport image = runProbe(machine, "ProcessImagePath", {std::to_string(gone)});
    EXPECT_EQ(image["path"], "SYSTEM");
    EXPECT_EQ(image["opened"], "no");
    // Another account's process.
    image = runProbe(machine, "ProcessImagePath", {std::to_string(::getpid())}, testsupport::NOBODY_UID);
    EXPECT_EQ(image["path"], "SYSTEM");
    EXPECT_EQ(image["opened"], "no");
}

KWZ_CHILD_MAIN(ProgramFolder) {
    return testsupport::writeChildReport(
               arguments.at(0),
               {{"program", utf8(vq::getProgramPath())},
                {"folder", utf8(vq::getProgramFolderPath(vq::StackStringTempl<>()))},
                {"library", utf8(vq::getProgramFolderPath(vq::StackStringTempl<>(L"X.DLL")))}})
               ? 0
               : 1;
}

// Runs the probe with the test program reached through a link at `hostRelative` in the machine,
// as a program installed there.
testsupport::ChildReport programInstalledAt(TestMachine& machine, const std::string& hostRelative) {
    const std::filesystem::path link = machine.hostPath(hostRelative);
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), link);
    return runProbe(machine, "ProgramFolder", {}, std::nullopt, link.string());
}

TEST(ProgramFolder, FilesBesideTheProgramAreJoinedToItsFolder) {
    TestMachine machine;
    testsupport::ChildReport installed = programInstalledAt(machine, "drive_c/Program Files/KWZ TPN/bin/KWZTPNUI.exe");
    EXPECT_EQ(installed["program"], "C:\\Program Files\\KWZ TPN\\bin\\KWZTPNUI.exe");
    EXPECT_EQ(installed["folder"], "C:\\Program Files\\KWZ TPN\\bin");
    EXPECT_EQ(installed["library"], "C:\\Program Files\\KWZ TPN\\bin\\X.DLL");
}

TEST(ProgramFolder, AProgramInTheRootOfADriveHasTheDriveAsItsFolder) {
    TestMachine machine;
    testsupport::ChildReport installed = programInstalledAt(machine, "drive_c/APP.EXE");
    EXPECT_EQ(installed["program"], "C:\\APP.EXE");
    EXPECT_EQ(installed["folder"], "C:");
    EXPECT_EQ(installed["library"], "C:\\X.DLL");
}

}  // namespace
