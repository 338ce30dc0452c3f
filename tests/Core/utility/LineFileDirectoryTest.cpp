// Where the event logs lie: the product's data folder decides, found once per process, so each
// case runs as a program installed in a machine of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Core/platform/PlatformProbe.h"
#include "os/Text.h"
#include "utility/LineFile.h"
#include "utility/LogFileNames.h"

namespace {

using platformtest::runProbe;
using platformtest::utf8;
using testsupport::TestMachine;

// Child entry point run through runProbe. It takes the folder from getLogDirectory, loads the
// user's event log there and reports the folder and the first field of the newest record, or an
// empty text if nothing was read. It returns 1 when the report cannot be written.
KWZ_CHILD_MAIN(EventLogOfJsmith) {
    std::wstring folder;
    vq::getLogDirectory(folder);
    vq::UIEventLogFile log(folder, L"jsmith", 0);
    std::wstring f1, f2, f3, f4;
    const bool found = log.load() && log.firstRecord(f1, f2, f3, f4);
    return testsupport::writeChildReport(arguments.at(0), {{"folder", utf8(folder)}, {"newest", found ? utf8(f1) : ""}})
               ? 0
               : 1;
}

// The record is stored as UTF-16LE with its CRLF, as the log reader expects.
void writeEventLog(TestMachine& machine, const std::string& hostFolder, const std::wstring& record) {
    machine.createFile(hostFolder + "/UIEvent_jsmith.log", os::toUtf16le(record + L"\r\n"));
}

TEST(LineFileDirectory, EventLogsLieInTheDataFolderOrElseBelowTheInstallationRoot) {
    TestMachine machine(TestMachine::windows7x64());
    const std::filesystem::path program = machine.hostPath("drive_c/Program Files/KWZ TPN/bin/KWZTPNUI.exe");
    std::filesystem::create_directories(program.parent_path());
    // The program path is a symbolic link to this test binary, so the child runs from inside the
    // installation's bin folder.
    std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), program);
    writeEventLog(machine, "drive_c/Program Files/KWZ TPN/log", L"install root,b,c,d");

    testsupport::ChildReport withoutDataFolder = runProbe(machine, "EventLogOfJsmith", {}, std::nullopt, program);
    EXPECT_EQ(withoutDataFolder["folder"], "C:\\Program Files\\KWZ TPN\\log");
    EXPECT_EQ(withoutDataFolder["newest"], "install root");

    // Once the data folder holds a log, that folder is chosen. Its path comes back with
    // PROGRAMDATA in upper case.
    writeEventLog(machine, "drive_c/ProgramData/KWZ TPN/TPN/log", L"data folder,b,c,d");
    testsupport::ChildReport withDataFolder = runProbe(machine, "EventLogOfJsmith", {}, std::nullopt, program);
    EXPECT_EQ(withDataFolder["folder"], "C:\\PROGRAMDATA\\KWZ TPN\\TPN\\log");
    EXPECT_EQ(withDataFolder["newest"], "data folder");
}

}  // namespace
