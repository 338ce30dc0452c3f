// The image path of a process and the folder of the running program, in Windows form.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "PlatformProbe.h"
#include "foundation/UniqueFd.h"
#include "os/System.h"
#include "platform/ProcessImagePath.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramPath.h"
#include "support/WaitUntil.h"

namespace {

using platformtest::runProbe;
using platformtest::utf8;
using testsupport::TestMachine;
using testsupport::waitUntil;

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
    std::error_code error;
    waitUntil([&] { return std::filesystem::read_symlink(link, error) == program; });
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

// A chain of folders below `base` whose whole path is longer than any path the host can name, so
// that a program in its last folder can be started only by a relative path. Each folder is reached
// through the one before it; the chain goes with the object.
class FolderBeyondPathLimit {
public:
    explicit FolderBeyondPathLimit(const std::string& base) {
        folders_.emplace_back(::open(base.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
        for (std::size_t length = base.size(); length <= PATH_MAX; length += COMPONENT.size() + 1) {
            EXPECT_EQ(::mkdirat(folders_.back().get(), COMPONENT.c_str(), 0755), 0);
            const int parent = folders_.back().get();
            folders_.emplace_back(::openat(parent, COMPONENT.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
        }
    }
    ~FolderBeyondPathLimit() {
        if (!program_.empty()) ::unlinkat(folders_.back().get(), program_.c_str(), 0);
        for (std::size_t i = folders_.size() - 1; i > 0; --i)
            ::unlinkat(folders_[i - 1].get(), COMPONENT.c_str(), AT_REMOVEDIR);
    }
    FolderBeyondPathLimit(const FolderBeyondPathLimit&) = delete;
    FolderBeyondPathLimit& operator=(const FolderBeyondPathLimit&) = delete;

    // Puts a copy of this test program into the last folder as `name`.
    void copyTestProgram(const std::string& name) {
        program_ = name;
        const os::detail::UniqueFd source(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
        const os::detail::UniqueFd target(
            ::openat(folders_.back().get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755));
        struct stat info {};
        ASSERT_EQ(::fstat(source.get(), &info), 0);
        for (off_t left = info.st_size; left > 0;) {
            const ssize_t copied =
                ::copy_file_range(source.get(), nullptr, target.get(), nullptr, static_cast<std::size_t>(left), 0);
            ASSERT_GT(copied, 0);
            left -= copied;
        }
    }

    // Runs the probe `name` from the copy, started from a folder halfway down the chain by its path
    // relative to that folder: the working folder and that path each stay within the limit (the
    // test program needs to know its working folder), only the whole path is beyond it.
    testsupport::ChildReport runProbeInside(TestMachine& machine, const std::string& name) {
        const std::size_t halfway = folders_.size() / 2;
        std::string relative;
        for (std::size_t below = halfway + 1; below < folders_.size(); ++below) relative += COMPONENT + "/";
        const os::detail::UniqueFd previous(::open(".", O_DIRECTORY | O_RDONLY | O_CLOEXEC));
        EXPECT_EQ(::fchdir(folders_[halfway].get()), 0);
        testsupport::ChildReport report = runProbe(machine, name, {}, std::nullopt, relative + program_);
        EXPECT_EQ(::fchdir(previous.get()), 0);
        return report;
    }

private:
    inline static const std::string COMPONENT = std::string(NAME_MAX - 1, 'k');
    std::vector<os::detail::UniqueFd> folders_;
    std::string program_;
};

// Neither the path the program was started by nor its image path can be read.
TEST(ProgramFolder, AProgramThatCannotReadItsOwnPathIsTheSystem) {
    TestMachine machine;
    FolderBeyondPathLimit deep(machine.hostPath("drive_c"));
    deep.copyTestProgram("KWZTPNUI.exe");
    testsupport::ChildReport installed = deep.runProbeInside(machine, "ProgramFolder");
    EXPECT_EQ(installed["program"], "SYSTEM");
    EXPECT_EQ(installed["folder"], "SYSTEM") << "a path without a separator is its own folder";
}

}  // namespace
