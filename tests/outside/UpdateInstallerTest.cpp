#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/TestMachine.h"

namespace {

std::string contents(const std::string& hostPath) {
    std::ifstream file(hostPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(UpdateInstaller, RecordsEachRunBesideItselfAndExitsZero) {
    testsupport::TestMachine machine;
    // As the agent stand-in leaves it: a downloaded setup program in a folder of the machine.
    machine.createFolder("drive_c/Download");
    const std::string installed = machine.hostPath("drive_c/Download/KWZTPNSetup.exe");
    ASSERT_EQ(::symlink(UPDATE_INSTALLER_PROGRAM, installed.c_str()), 0);

    EXPECT_EQ(machine.run({installed, "/quiet", "/norestart"}), 0);
    EXPECT_EQ(machine.run({installed}), 0);
    EXPECT_EQ(contents(machine.hostPath("drive_c/Download/KWZTPNSetup.exe.ran")), "ran /quiet /norestart\r\nran\r\n");
}

TEST(UpdateInstaller, ARecordThatCannotBeWrittenFailsTheRun) {
    testsupport::TestMachine machine;
    machine.createFolder("drive_c/Download");
    const std::string installed = machine.hostPath("drive_c/Download/KWZTPNSetup.exe");
    ASSERT_EQ(::symlink(UPDATE_INSTALLER_PROGRAM, installed.c_str()), 0);
    // A folder where the record should be: the open fails.
    machine.createFolder("drive_c/Download/KWZTPNSetup.exe.ran");
    EXPECT_EQ(machine.run({installed}), 1);
}

}  // namespace
