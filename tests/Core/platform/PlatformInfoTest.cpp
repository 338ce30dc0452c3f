// Platform information: the Windows name and its flags, the WOW64 state, the system folder and the
// paths joined to it, as each kind of machine gives them; the restart; locale names.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "Core/utility/MachineFolderTest.h"
#include "PlatformProbe.h"
#include "os/Shutdown.h"
#include "os/System.h"
#include "os/SystemInfo.h"
#include "platform/PlatformInfo.h"
#include "utility/LogCapture.h"

namespace {

using platformtest::runProbe;
using platformtest::utf8;
using testsupport::MachineKind;
using testsupport::TestMachine;

// Only NT 3.x, 4.x, 5.0 to 5.2, 6.0 and 6.1 are named, with 3.51 and 4.0 sharing "Windows NT". NT
// 5.3, 6.2 and 10.0, and any platform id other than NT (1 here), give an empty name.
TEST(PlatformWindowsName, NamesTheVersionsAsTheTableSays) {
    const os::DWORD NT = os::VER_PLATFORM_WIN32_NT;
    const os::DWORD WINDOWS_9X = 1;
    struct Case {
        os::DWORD platform, major, minor;
        const wchar_t* name;
    } cases[] = {
        {NT, 3, 51, L"Windows NT"},   {NT, 4, 0, L"Windows NT"},    {NT, 5, 0, L"Windows 2000"},
        {NT, 5, 1, L"Windows XP"},    {NT, 5, 2, L"Windows 2003"},  {NT, 5, 3, L""},
        {NT, 6, 0, L"Windows Vista"}, {NT, 6, 1, L"Windows 7"},     {NT, 6, 2, L""},
        {NT, 10, 0, L""},             {WINDOWS_9X, 4, 10, L""},     {WINDOWS_9X, 5, 1, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vq::windowsNameOf(c.platform, c.major, c.minor), c.name) << c.platform << " " << c.major << "." << c.minor;
}

// A backslash is added only when the folder lacks a trailing one. An empty name returns the folder
// unchanged, and an empty folder still yields a leading "\".
TEST(PlatformFilePath, JoinsWithExactlyOneSeparatorAndKeepsTheNamesCase) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* joined;
    } cases[] = {
        {L"C:\\WINDOWS\\SYSTEM32", L"kernel32.dll", L"C:\\WINDOWS\\SYSTEM32\\kernel32.dll"},
        {L"C:\\WINDOWS\\SYSTEM32\\", L"Kernel32.DLL", L"C:\\WINDOWS\\SYSTEM32\\Kernel32.DLL"},
        {L"C:\\WINDOWS\\SYSTEM32", L"", L"C:\\WINDOWS\\SYSTEM32"},
        {L"C:", L"X.DLL", L"C:\\X.DLL"},
        {L"", L"X.DLL", L"\\X.DLL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vq::joinFilePath(vq::StackStringTempl<>(c.folder), vq::StackStringTempl<>(c.name)).str(), c.joined);
}

KWZ_CHILD_MAIN(PlatformFacts) {
    // Unsetting OSLAYER_ROOT before any query makes the child run without a machine root; the test
    // without a system folder relies on this.
    if (arguments.size() > 1 && arguments[1] == "outside a machine") unsetenv("OSLAYER_ROOT");
    const bool flags[] = {vq::isWindows2000(), vq::isWindowsXP(), vq::isWindows2003(), vq::isWindowsVista(),
                          vq::isWindows7()};
    std::string flagText;
    // The characters follow the order of the flags array: 2000, XP, 2003, Vista, 7.
    for (bool flag : flags) flagText += flag ? '1' : '0';
    return testsupport::writeChildReport(
               arguments.at(0),
               {{"name", utf8(vq::windowsName())},
                {"flags", flagText},
                {"wow64", vq::isWow64() ? "yes" : "no"},
                {"system", utf8(vq::getSystemDirectory())},
                {"kernel32", utf8(vq::getSystemFilePath(vq::StackStringTempl<>(L"kernel32.dll")))},
                {"folder alone", utf8(vq::getSystemFilePath(vq::StackStringTempl<>()))}})
               ? 0
               : 1;
}

TEST(PlatformFacts, EachMachineGivesItsWindowsNameFlagsSystemFolderAndWow64State) {
    struct Case {
        MachineKind kind;
        const char* name;
        const char* flags;  // 2000, XP, 2003, Vista, 7
        const char* wow64;
        const char* system;
    } cases[] = {
        {TestMachine::windowsXp(), "Windows XP", "01000", "no", "C:\\WINDOWS\\SYSTEM32"},
        {TestMachine::windows7x64(), "Windows 7", "00001", "yes", "C:\\WINDOWS\\SYSTEM32"},
        {MachineKind{"5.2", "x64", {}, false}, "Windows 2003", "00100", "yes", "C:\\WINDOWS\\SYSTEM32"},
        {MachineKind{"6.0", "x86", {}, false}, "Windows Vista", "00010", "no", "C:\\WINDOWS\\SYSTEM32"},
        {MachineKind{"6.2", "x64", {}, false}, "", "00000", "yes", "C:\\WINDOWS\\SYSTEM32"},
        // Windows 2000 lacks IsWow64Process; the process is taken as a 32-bit one on 32-bit Windows.
        {MachineKind{"5.0", "x86", {}, false}, "Windows 2000", "10000", "no", "C:\\WINDOWS\\SYSTEM32"},
        {MachineKind{"4.0", "x86", {}, false}, "Windows NT", "00000", "no", "C:\\WINDOWS\\SYSTEM32"},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.kind.windowsVersion + " " + expected.kind.architecture);
        // Each kind gets its own machine and its own child program, so every report comes from a
        // program started on that kind alone.
        TestMachine machine(expected.kind);
        testsupport::ChildReport facts = runProbe(machine, "PlatformFacts");
        EXPECT_EQ(facts["name"], expected.name);
        EXPECT_EQ(facts["flags"], expected.flags);
        EXPECT_EQ(facts["wow64"], expected.wow64);
        EXPECT_EQ(facts["system"], expected.system);
        EXPECT_EQ(facts["kernel32"], std::string(expected.system) + "\\kernel32.dll");
        EXPECT_EQ(facts["folder alone"], expected.system);
    }
}

TEST(PlatformFacts, WithoutASystemFolderNoSystemPathIsBuilt) {
    TestMachine machine;
    testsupport::ChildReport facts = runProbe(machine, "PlatformFacts", {"outside a machine"});
    EXPECT_EQ(facts["system"], "");
    EXPECT_EQ(facts["kernel32"], "");  // not "\kernel32.dll" in the current drive's root
    EXPECT_EQ(facts["folder alone"], "");
    // Without a machine, every fact comes back empty, "no" or all zeros.
    EXPECT_EQ(facts["wow64"], "no");
    EXPECT_EQ(facts["name"], "");
    EXPECT_EQ(facts["flags"], "00000");
}

KWZ_CHILD_MAIN(Reboot) {
    // The pid is reported so that the test can match each recorded request to the process that
    // made it.
    return testsupport::writeChildReport(arguments.at(0), {{"accepted", vq::rebootSystem() ? "yes" : "no"},
                                                           {"pid", std::to_string(os::GetCurrentProcessId())}})
               ? 0
               : 1;
}

std::string shutdownRequests(const TestMachine& machine) {
    return testsupport::readHostFile(machine.hostPath(os::SHUTDOWN_REQUESTS_FILE));
}

TEST(PlatformReboot, ARestartIsAskedForcedAndRecordedByTheMachine) {
    TestMachine machine;
    testsupport::ChildReport system = runProbe(machine, "Reboot");
    // The second request comes from a child run as the unprivileged NOBODY_UID, and it is accepted
    // as well.
    testsupport::ChildReport user = runProbe(machine, "Reboot", {}, testsupport::NOBODY_UID);
    EXPECT_EQ(system["accepted"], "yes");
    EXPECT_EQ(user["accepted"], "yes");
    // The machine appends one line per request: two fields that are the same for both requests,
    // the account name, then the pid. The order follows the order of the runs.
    EXPECT_EQ(shutdownRequests(machine),
              "00000006 00000000 SYSTEM " + system["pid"] + "\n00000006 00000000 nobody " + user["pid"] + "\n");
}

TEST(PlatformLocale, NamesTheLanguageAndTheCountryInEnglish) {
    EXPECT_EQ(vq::getLocaleName(0x0409).str(), L"English-United States");
    EXPECT_EQ(vq::getLocaleName(0x0407).str(), L"German-Germany");
    // OSLAYER_USER_LOCALE sets the user default locale from a hex identifier. Once it is unset,
    // the default is English-United States again.
    setenv("OSLAYER_USER_LOCALE", "0407", 1);
    EXPECT_EQ(vq::getUserDefaultLocaleName().str(), L"German-Germany");
    unsetenv("OSLAYER_USER_LOCALE");
    EXPECT_EQ(vq::getUserDefaultLocaleName().str(), L"English-United States");
}

TEST(PlatformLocale, AnUnknownLocaleGivesNoNameAndAWarning) {
    vq::LogCapture capture;
    // An unknown identifier gives an empty name and exactly one warning, in category 0, whose
    // message ends in the code shown.
    EXPECT_EQ(vq::getLocaleName(0x7777).str(), L"");
    std::vector<vq::CapturedRecord> records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, L"Unable to retrieve locale info:87");
    EXPECT_EQ(records[0].levelWord, vq::LOG_WARNING);
    EXPECT_EQ(records[0].categoryWord, 0u);
}

}  // namespace
