// oslayer-machine, run as the program it is.
#include <gtest/gtest.h>

#include <filesystem>

#include "MachineConfig.h"
#include "os/Services.h"
#include "support/ServiceTesting.h"
#include "support/StandardOutput.h"
#include "support/TemporaryMachine.h"
#include "support/TestMachine.h"

namespace {

namespace fs = std::filesystem;

// Prepends the tool path as argv[0] and waits up to PROCESS_TIMEOUT; a tool still running then is
// killed and reported as -1, a status no check here expects.
int runTool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), OSLAYER_MACHINE_PROGRAM);
    testsupport::ChildProcess tool(arguments);
    std::optional<int> status = tool.wait(testsupport::TestMachine::PROCESS_TIMEOUT);
    if (!status) tool.kill();
    return status.value_or(-1);
}

// One create call's options, the directories it must make under the machine folder, and the paths
// it must not make.
struct Layout {
    std::vector<std::string> options;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// XP keeps the WINDOWS spelling and Documents and Settings with no 64-bit folders; Windows 7 x64
// has Windows, SysWOW64, ProgramData and Users and no Documents and Settings.
TEST(MachineTool, LaysOutDriveCAsTheWindowsOfTheMachineKeepsIt) {
    const Layout layouts[] = {
        {{"--windows", "5.1", "--arch", "x86"},
         {"drive_c/WINDOWS/system32/drivers", "drive_c/WINDOWS/Temp", "drive_c/Program Files",
          "drive_c/Documents and Settings/All Users/Application Data"},
         {"drive_c/Program Files (x86)", "drive_c/WINDOWS/SysWOW64", "drive_c/ProgramData", "drive_c/Users"}},
        {{"--windows", "6.1", "--arch", "x64"},
         {"drive_c/Windows/System32/drivers", "drive_c/Windows/SysWOW64/drivers", "drive_c/Program Files",
          "drive_c/Program Files (x86)", "drive_c/ProgramData", "drive_c/Users/Public"},
         {"drive_c/Documents and Settings"}},
    };
    for (const Layout& layout : layouts) {
        testsupport::TemporaryMachine folder;
        std::vector<std::string> command = {"create", folder.hostPath("m")};
        command.insert(command.end(), layout.options.begin(), layout.options.end());
        ASSERT_EQ(runTool(command), 0);
        for (const std::string& path : layout.present)
            EXPECT_TRUE(fs::is_directory(folder.hostPath("m/" + path))) << path;
        for (const std::string& path : layout.absent) EXPECT_FALSE(fs::exists(folder.hostPath("m/" + path))) << path;
        os::detail::MachineConfig config = os::detail::readMachineConfig(folder.hostPath("m"));
        // Index 3 is the value after --arch, which holds only while every layout lists its options
        // in this order.
        EXPECT_EQ(config.is64Bit(), layout.options[3] == "x64");
    }
}

TEST(MachineTool, WritesTheMachinesFacts) {
    testsupport::TemporaryMachine folder;
    // --admin may repeat and its values are kept in order; --shell-folders-fail takes no value.
    ASSERT_EQ(runTool({"create", folder.hostPath("m"), "--windows", "5.2", "--arch", "x64", "--build", "3791",
                       "--service-pack", "1", "--computer", "BUILD-7", "--admin", "alice", "--admin", "1001",
                       "--shell-folders-fail"}),
              0);
    os::detail::MachineConfig config = os::detail::readMachineConfig(folder.hostPath("m"));
    EXPECT_EQ(config.majorVersion, 5u);
    EXPECT_EQ(config.minorVersion, 2u);
    EXPECT_EQ(config.buildNumber, 3791u);
    EXPECT_EQ(config.servicePack, 1u);
    EXPECT_EQ(config.computerName, L"BUILD-7");
    EXPECT_EQ(config.administrators, (std::vector<std::wstring>{L"alice", L"1001"}));
    EXPECT_TRUE(config.shellFolderQueriesFail);
}

TEST(MachineTool, RefusesBadCommandsAndAnExistingMachine) {
    testsupport::TemporaryMachine folder;
    const std::string target = folder.hostPath("m");
    // Status 2 marks a command line that cannot be parsed, such as --windows with no value or
    // launch here; status 1 a command that was read but failed: unknown arch, no machine to show,
    // a machine already there.
    EXPECT_EQ(runTool({"create", target, "--windows"}), 2);
    EXPECT_EQ(runTool({"create", target, "--windows", "5.1", "--arch", "arm"}), 1);
    // The refused create leaves no machine.conf behind.
    EXPECT_FALSE(fs::exists(target + "/machine.conf"));
    EXPECT_EQ(runTool({"show", target}), 1) << "no machine there";
    EXPECT_EQ(runTool({"create", target, "--windows", "5.1", "--arch", "x86"}), 0);
    EXPECT_EQ(runTool({"create", target, "--windows", "6.1", "--arch", "x64"}), 1);
    // The refused second create leaves the first machine's x86 config in place.
    EXPECT_FALSE(os::detail::readMachineConfig(target).is64Bit()) << "the machine is left as it was";
    EXPECT_EQ(runTool({"show", target}), 0);
    EXPECT_EQ(runTool({"launch", target}), 2);
}

TEST(MachineTool, TellsTheStateOfOneService) {
    testsupport::TestMachine machine;
    // The driver is made through the os layer inside this test machine and read back by the tool,
    // so both must see the same services; demand start keeps it stopped until StartServiceW below.
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    os::UniqueServiceHandle driver(os::CreateServiceW(manager.get(), L"KWZProbe", L"KWZProbe", os::SERVICE_ALL_ACCESS,
                                                      os::SERVICE_KERNEL_DRIVER, os::SERVICE_DEMAND_START,
                                                      os::SERVICE_ERROR_NORMAL, L"C:\\probe.sys", nullptr, nullptr,
                                                      nullptr, nullptr, nullptr));
    ASSERT_TRUE(driver);
    int status = -1;
    // The lookup ignores case, as kwzprobe finds KWZProbe, and the report echoes the name as
    // given; a stopped service is reported with its exit code, a running one without.
    EXPECT_EQ(testsupport::captureStandardOutput([&] { status = runTool({"service", machine.root(), "kwzprobe"}); }),
              "service kwzprobe: stopped, exit code 1077\n");
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(os::StartServiceW(driver.get(), 0, nullptr)) << os::GetLastError();
    EXPECT_EQ(testsupport::captureStandardOutput([&] { status = runTool({"service", machine.root(), "KWZProbe"}); }),
              "service KWZProbe: running\n");
    EXPECT_EQ(status, 0);
    // An unknown service gives status 1 with the lookup's error number, and a missing name status
    // 2.
    EXPECT_EQ(testsupport::captureStandardOutput([&] { status = runTool({"service", machine.root(), "KWZAbsent"}); }),
              "service KWZAbsent: cannot be read, error 1060\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(runTool({"service", machine.root()}), 2);
}

}  // namespace
