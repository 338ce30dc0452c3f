// The special folders each kind of machine gives, with their fallbacks when the shell's folder
// queries fail, and the product's data folder from the value the product's 32-bit setup stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlatformProbe.h"
#include "oslayer/RegistryTestSupport.h"
#include "platform/SpecialFolders.h"
#include "utility/LogCapture.h"

namespace {

using platformtest::runProbe;
using platformtest::utf8;
using testsupport::MachineKind;
using testsupport::TestMachine;

KWZ_CHILD_MAIN(SpecialFolders) {
    // Captures the log while the folders are queried, so shell failures show up as warnings in the
    // report.
    vq::LogCapture capture;
    std::wstring appData;
    // The returned flag tells whether the folder exists and is appended as (exists) or (missing),
    // so an empty path gives " (missing)".
    const bool appDataExists = vq::getAppDataDirectory(appData);
    testsupport::ChildReport report = {
        {"sysnative", utf8(vq::getSysnativeDirectory())},
        {"program files", utf8(vq::getProgramFilesDirectory())},
        {"program files x86", utf8(vq::getProgramFilesX86Directory())},
        {"common app data", utf8(vq::getCommonAppDataFolder())},
        {"app data", utf8(appData) + (appDataExists ? " (exists)" : " (missing)")},
    };
    // Only warnings are kept, each followed by |, so two failures read as the message twice.
    for (const vq::CapturedRecord& record : capture.records())
        if (record.levelWord == vq::LOG_WARNING) report["warnings"] += utf8(record.message) + "|";
    return testsupport::writeChildReport(arguments.at(0), report) ? 0 : 1;
}

// Copies the kind with the shell's folder queries made to fail.
MachineKind failingShell(MachineKind kind) {
    kind.shellFolderQueriesFail = true;
    return kind;
}

// Only 7 x64 has a sysnative folder. When the shell fails, the common data folder is empty, the
// data folder is an empty path and two warnings are logged. Even a 32-bit Windows 7 then reports
// C:\PROGRAM FILES (X86).
TEST(SpecialFolders, EachMachineGivesItsFoldersAndTheFallbacksWhenTheShellFails) {
    // On XP the common data folder lies under All Users, and the product's default data folder is
    // KWZ TPN\TPN below it.
    const std::string XP_COMMON = "C:\\DOCUMENTS AND SETTINGS\\ALL USERS\\APPLICATION DATA";
    const std::string SHELL_FAILED = "Unable to get the common application data folder: 0x80004005|";
    struct Case {
        const char* name;
        MachineKind kind;
        const char* sysnative;
        const char* programFiles;
        const char* programFilesX86;
        std::string commonAppData;
        std::string appData;
        std::string warnings;
    } cases[] = {
        {"XP", TestMachine::windowsXp(), "", "C:\\PROGRAM FILES", "C:\\PROGRAM FILES (X86)", XP_COMMON,
         XP_COMMON + "\\KWZ TPN\\TPN (missing)", ""},
        {"7 x64", TestMachine::windows7x64(), "C:\\WINDOWS\\SYSNATIVE", "C:\\PROGRAM FILES", "C:\\PROGRAM FILES (X86)",
         "C:\\PROGRAMDATA", "C:\\PROGRAMDATA\\KWZ TPN\\TPN (missing)", ""},
        // The shell of a 32-bit Windows 7 names its one program folder for 32-bit programs.
        {"7 x86", MachineKind{"6.1", "x86", {}, false}, "", "C:\\PROGRAM FILES", "C:\\PROGRAM FILES",
         "C:\\PROGRAMDATA", "C:\\PROGRAMDATA\\KWZ TPN\\TPN (missing)", ""},
        {"XP, failing shell", failingShell(TestMachine::windowsXp()), "", "C:\\PROGRAM FILES",
         "C:\\PROGRAM FILES (X86)", "", " (missing)", SHELL_FAILED + SHELL_FAILED},
        {"7 x86, failing shell", failingShell(MachineKind{"6.1", "x86", {}, false}), "", "C:\\PROGRAM FILES",
         "C:\\PROGRAM FILES (X86)", "", " (missing)", SHELL_FAILED + SHELL_FAILED},
        {"7 x64, failing shell", failingShell(TestMachine::windows7x64()), "C:\\WINDOWS\\SYSNATIVE",
         "C:\\PROGRAM FILES", "C:\\PROGRAM FILES (X86)", "", " (missing)", SHELL_FAILED + SHELL_FAILED},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.name);
        // A fresh machine for each case, so no case sees another's machine.
        TestMachine machine(expected.kind);
        testsupport::ChildReport folders = runProbe(machine, "SpecialFolders");
        EXPECT_EQ(folders["sysnative"], expected.sysnative);
        EXPECT_EQ(folders["program files"], expected.programFiles);
        EXPECT_EQ(folders["program files x86"], expected.programFilesX86);
        EXPECT_EQ(folders["common app data"], expected.commonAppData);
        EXPECT_EQ(folders["app data"], expected.appData);
        EXPECT_EQ(folders["warnings"], expected.warnings);
    }
}

// The product's data folder as a program of the machine finds it.
std::string appDataDirectory(TestMachine& machine) { return runProbe(machine, "SpecialFolders")["app data"]; }

// The default product key, under which the data folder value is stored.
const std::wstring PRODUCT_KEY = L"SOFTWARE\\KWZ\\KWZ TPN\\TPN";

// Stores the data folder as the product's setup, a 32-bit program, stores it: without a view flag.
void storeDataFolder(const std::wstring& folder, os::DWORD type = os::REG_SZ, os::REGSAM view = 0) {
    // The value is written with its terminator, and a failed write stops the test.
    ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, PRODUCT_KEY, L"AppDataDirectory", type,
                                  registrytest::sz(folder), view),
              0);
}

TEST(SpecialFolders, TheDataFolderIsTheOneThe32BitSetupStoredOnA64BitMachine) {
    TestMachine machine(TestMachine::windows7x64());
    // The folder is created first so that the report says it exists.
    std::filesystem::create_directories(machine.hostPath("drive_c/ProgramData/KWZ/Data"));
    storeDataFolder(L"C:\\ProgramData\\KWZ\\Data");
    EXPECT_EQ(appDataDirectory(machine), "C:\\ProgramData\\KWZ\\Data (exists)");
    // Stored with a variable, it is resolved.
    storeDataFolder(L"%ProgramData%\\KWZ\\Data");
    // Resolving the variable yields an upper-case path, while a literal path comes back as stored.
    EXPECT_EQ(appDataDirectory(machine), "C:\\PROGRAMDATA\\KWZ\\DATA (exists)");
    // A folder that does not exist is still told.
    storeDataFolder(L"C:\\ProgramData\\KWZ\\Gone");
    EXPECT_EQ(appDataDirectory(machine), "C:\\ProgramData\\KWZ\\Gone (missing)");
}

TEST(SpecialFolders, TheDataFolderFallsBackWhenTheSetupStoredNoneInThe32BitView) {
    TestMachine machine(TestMachine::windows7x64());
    std::filesystem::create_directories(machine.hostPath("drive_c/ProgramData/KWZ TPN/TPN"));
    const std::string FALLBACK = "C:\\PROGRAMDATA\\KWZ TPN\\TPN (exists)";
    // With no value stored, the fallback is KWZ TPN\TPN under the common data folder, which exists
    // here.
    EXPECT_EQ(appDataDirectory(machine), FALLBACK);
    // A 64-bit program's value lies in the other view.
    storeDataFolder(L"C:\\ProgramData", os::REG_SZ, os::KEY_WOW64_64KEY);
    EXPECT_EQ(appDataDirectory(machine), FALLBACK);
    // A REG_EXPAND_SZ value is not used, even though REG_SZ values with variables are resolved. An
    // empty text falls back too.
    storeDataFolder(L"C:\\ProgramData", os::REG_EXPAND_SZ);
    EXPECT_EQ(appDataDirectory(machine), FALLBACK);
    storeDataFolder(L"");
    EXPECT_EQ(appDataDirectory(machine), FALLBACK);
    // A 64-bit setup that writes into the 32-bit view by its name is read.
    ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\KWZ\\KWZ TPN\\TPN",
                                  L"AppDataDirectory", os::REG_SZ, registrytest::sz(L"C:\\Windows"),
                                  os::KEY_WOW64_64KEY),
              0);
    EXPECT_EQ(appDataDirectory(machine), "C:\\Windows (exists)");
}

TEST(SpecialFolders, TheDataFolderOnA32BitMachine) {
    TestMachine machine;
    // A 32-bit machine has one view, so the value written without a flag is read directly;
    // C:\WINDOWS exists on this machine.
    storeDataFolder(L"C:\\WINDOWS");
    EXPECT_EQ(appDataDirectory(machine), "C:\\WINDOWS (exists)");
}

}  // namespace
