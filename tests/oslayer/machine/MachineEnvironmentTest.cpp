// The machine's variables in the environment block of its processes: the folders as a 32-bit
// program sees them, the computer's name and the account's name and profile. A process's own
// changes win over them and pass to the programs it starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "os/System.h"
#include "os/Text.h"
#include "support/ChildReport.h"
#include "support/TestMachine.h"

namespace {

using testsupport::TestMachine;

// The first call sizes the buffer, terminator included, and the second fills it. An unknown
// variable expands to its own reference.
std::wstring expand(const std::wstring& source) {
    std::vector<wchar_t> buffer(os::ExpandEnvironmentStringsW(source.c_str(), nullptr, 0));
    os::ExpandEnvironmentStringsW(source.c_str(), buffer.data(), static_cast<os::DWORD>(buffer.size()));
    return buffer.data();
}

// References, not bare names: a variable the machine does not define stays as written. That is how
// the expected maps show a variable a machine lacks, such as %ProgramFiles(x86)% on XP.
const std::vector<std::wstring> VARIABLES = {
    L"%SystemDrive%",  L"%SystemRoot%",        L"%windir%",           L"%ProgramFiles%",
    L"%CommonProgramFiles%", L"%ProgramFiles(x86)%", L"%ALLUSERSPROFILE%", L"%ProgramData%",
    L"%USERPROFILE%",  L"%APPDATA%",           L"%LOCALAPPDATA%",     L"%COMPUTERNAME%",
    L"%USERNAME%",     L"%PROCESSOR_ARCHITECTURE%", L"%PROCESSOR_ARCHITEW6432%",
};

// The expansion of each variable, keyed by its reference.
std::map<std::wstring, std::wstring> expandAll() {
    std::map<std::wstring, std::wstring> values;
    for (const std::wstring& variable : VARIABLES) values[variable] = expand(variable);
    return values;
}

// Child entry run by variablesOfChild. It writes every expansion, as UTF-8, to the report file
// named by the first argument, and exits 1 if that write fails, so the parent's exit-code check
// catches it.
KWZ_CHILD_MAIN(ReportVariables) {
    testsupport::ChildReport report;
    for (const auto& [variable, value] : expandAll()) report[os::wideToUtf8(variable)] = os::wideToUtf8(value);
    return testsupport::writeChildReport(arguments.at(0), report) ? 0 : 1;
}

// Runs ReportVariables on the machine, as the given host account or by default as the parent's.
// The child must exit 0, which it does only once its report is written. The report is then read
// back into wide strings keyed by reference.
std::map<std::wstring, std::wstring> variablesOfChild(TestMachine& machine, std::optional<uid_t> user = std::nullopt) {
    const std::string report = machine.hostPath("report.txt");
    EXPECT_TRUE(testsupport::prepareChildReport(report));
    EXPECT_EQ(machine.runChild("ReportVariables", {report}, user), 0);
    std::map<std::wstring, std::wstring> values;
    for (const auto& [variable, value] : testsupport::readChildReport(report))
        values[os::utf8ToWide(variable)] = os::utf8ToWide(value);
    return values;
}

TEST(MachineEnvironment, AnXpMachineGivesItsFoldersAndNames) {
    // Only root runs as the system account, whose profile the expected values name.
    if (getuid() != 0) GTEST_SKIP() << "the expected profile is the system account's";
    TestMachine machine;
    const std::map<std::wstring, std::wstring> expected = {
        {L"%SystemDrive%", L"C:"},
        {L"%SystemRoot%", L"C:\\WINDOWS"},
        {L"%windir%", L"C:\\WINDOWS"},
        {L"%ProgramFiles%", L"C:\\Program Files"},
        {L"%CommonProgramFiles%", L"C:\\Program Files\\Common Files"},
        {L"%ProgramFiles(x86)%", L"%ProgramFiles(x86)%"},
        {L"%ALLUSERSPROFILE%", L"C:\\Documents and Settings\\All Users"},
        {L"%ProgramData%", L"%ProgramData%"},
        {L"%USERPROFILE%", L"C:\\WINDOWS\\system32\\config\\systemprofile"},
        {L"%APPDATA%", L"C:\\WINDOWS\\system32\\config\\systemprofile\\Application Data"},
        {L"%LOCALAPPDATA%", L"%LOCALAPPDATA%"},
        {L"%COMPUTERNAME%", L"KWZ-MACHINE"},
        {L"%USERNAME%", L"SYSTEM"},
        {L"%PROCESSOR_ARCHITECTURE%", L"x86"},
        {L"%PROCESSOR_ARCHITEW6432%", L"%PROCESSOR_ARCHITEW6432%"},
    };
    // The parent's own expansion and a child's must agree.
    EXPECT_EQ(expandAll(), expected);
    EXPECT_EQ(variablesOfChild(machine), expected);
}

// The 64-bit machine presents itself as a 32-bit program sees it. PROCESSOR_ARCHITECTURE is x86,
// the real architecture is in PROCESSOR_ARCHITEW6432, and ProgramFiles points at the x86 folder.
TEST(MachineEnvironment, A64BitMachineShowsThe32BitProgramFolder) {
    if (getuid() != 0) GTEST_SKIP() << "the expected profile is the system account's";
    TestMachine machine(TestMachine::windows7x64());
    const std::map<std::wstring, std::wstring> expected = {
        {L"%SystemDrive%", L"C:"},
        {L"%SystemRoot%", L"C:\\Windows"},
        {L"%windir%", L"C:\\Windows"},
        {L"%ProgramFiles%", L"C:\\Program Files (x86)"},
        {L"%CommonProgramFiles%", L"C:\\Program Files (x86)\\Common Files"},
        {L"%ProgramFiles(x86)%", L"C:\\Program Files (x86)"},
        {L"%ALLUSERSPROFILE%", L"C:\\ProgramData"},
        {L"%ProgramData%", L"C:\\ProgramData"},
        {L"%USERPROFILE%", L"C:\\Windows\\System32\\config\\systemprofile"},
        {L"%APPDATA%", L"C:\\Windows\\System32\\config\\systemprofile\\AppData\\Roaming"},
        {L"%LOCALAPPDATA%", L"C:\\Windows\\System32\\config\\systemprofile\\AppData\\Local"},
        {L"%COMPUTERNAME%", L"KWZ-MACHINE"},
        {L"%USERNAME%", L"SYSTEM"},
        {L"%PROCESSOR_ARCHITECTURE%", L"x86"},
        {L"%PROCESSOR_ARCHITEW6432%", L"AMD64"},
    };
    EXPECT_EQ(expandAll(), expected);
}

TEST(MachineEnvironment, AUserGetsItsOwnNameAndProfile) {
    TestMachine machine(TestMachine::windows7x64());
    expandAll();  // the parent's block holds the variables of its own account
    // The child under NOBODY_UID gets its own name and profile, even though the parent's block
    // already holds the system account's. The machine's folders stay the same.
    std::map<std::wstring, std::wstring> values = variablesOfChild(machine, testsupport::NOBODY_UID);
    EXPECT_EQ(values[L"%USERNAME%"], L"nobody");
    EXPECT_EQ(values[L"%USERPROFILE%"], L"C:\\Users\\nobody");
    EXPECT_EQ(values[L"%APPDATA%"], L"C:\\Users\\nobody\\AppData\\Roaming");
    EXPECT_EQ(values[L"%ProgramFiles%"], L"C:\\Program Files (x86)");
}

TEST(MachineEnvironment, AProcesssOwnValueWinsAndPassesToItsChildren) {
    TestMachine machine;
    // Set with another spelling. Since names match without regard to case, this replaces the
    // machine's ProgramFiles.
    ASSERT_TRUE(os::SetEnvironmentVariableW(L"PROGRAMFILES", L"D:\\Programs"));
    EXPECT_EQ(expand(L"%ProgramFiles%\\KWZ"), L"D:\\Programs\\KWZ");
    std::map<std::wstring, std::wstring> values = variablesOfChild(machine);
    // The child inherits the process's own value, while a variable the process did not change
    // still comes from the machine.
    EXPECT_EQ(values[L"%ProgramFiles%"], L"D:\\Programs");
    EXPECT_EQ(values[L"%SystemRoot%"], L"C:\\WINDOWS");
}

TEST(MachineEnvironment, AProcessMovedToAnotherMachineGetsThatMachinesVariables) {
    {
        // This machine is gone before the next one is created.
        TestMachine machine(TestMachine::windows7x64());
        EXPECT_EQ(expand(L"%ProgramFiles(x86)%"), L"C:\\Program Files (x86)");
    }
    TestMachine machine;
    // The process now sees the XP machine's variables, which leave ProgramFiles(x86) undefined,
    // instead of keeping the first machine's value.
    EXPECT_EQ(expand(L"%ProgramFiles(x86)%"), L"%ProgramFiles(x86)%");
    EXPECT_EQ(expand(L"%SystemRoot%"), L"C:\\WINDOWS");
}

}  // namespace
