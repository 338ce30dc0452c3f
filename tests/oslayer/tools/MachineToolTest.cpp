// oslayer-machine, run as the program it is.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "machine-core/MachineConfig.h"
#include "machine-core/ServerProcess.h"
#include "os/Registry.h"
#include "os/Services.h"
#include "os/System.h"
#include "os/Text.h"
#include "support/ProgramRun.h"
#include "support/ServiceTesting.h"
#include "support/TemporaryMachine.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramRun;
using testsupport::TestMachine;

// These are three spellings of the same key. The short root is for the tool's command line, the
// long root is how the tool prints it, and the bare path is for direct registry calls under
// HKEY_LOCAL_MACHINE.
const std::string PARAMETERS = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters";
const std::string PARAMETERS_SHOWN = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters";
const std::wstring PARAMETERS_PATH = L"SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters";
// add and delete print this line when they succeed.
const std::string DONE = "The operation completed successfully.\n";

ProgramRun runTool(std::vector<std::string> arguments) {
    // The tool's own path becomes argument 0, so `arguments` starts with the command.
    arguments.insert(arguments.begin(), OSLAYER_MACHINE_PROGRAM);
    return testsupport::runProgram(arguments);
}

// "oslayer-machine COMMAND <the test machine> ARGUMENTS...", as the test's account or as `user`.
ProgramRun runToolIn(TestMachine& machine, const std::string& command, const std::vector<std::string>& arguments,
                     std::optional<uid_t> user = std::nullopt) {
    std::vector<std::string> line = {OSLAYER_MACHINE_PROGRAM, command, machine.root()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    // machine.run starts the line, as the `user` uid if one is given. captureProgramRun collects
    // its status, output and errors.
    return testsupport::captureProgramRun([&] { return machine.run(line, user); });
}

// If there is no newline, find gives npos and substr returns the whole text.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A value as the registry keeps it: its type and its bytes.
std::optional<std::pair<os::DWORD, std::string>> storedValue(const std::wstring& keyPath, const std::wstring& name) {
    os::HKEY key = nullptr;
    if (os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, os::KEY_QUERY_VALUE, &key) != os::ERROR_SUCCESS)
        return std::nullopt;
    os::DWORD type = 0;
    os::DWORD size = 0;
    std::string bytes;
    // The first query passes no buffer and only learns the type and size. The second reads that
    // many bytes. A missing key or value gives nullopt.
    os::LONG status = os::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (status == os::ERROR_SUCCESS) {
        bytes.resize(size);
        status = os::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<os::BYTE*>(bytes.data()), &size);
    }
    os::RegCloseKey(key);
    if (status != os::ERROR_SUCCESS) return std::nullopt;
    return std::make_pair(type, bytes);
}

// Converts to UTF-16LE bytes, the form in which the registry keeps string data.
std::string utf16(const std::wstring& text) { return os::toUtf16le(text); }

struct Layout {
    // The options are passed to create after the folder. The `present` folders must exist
    // afterwards, and the `absent` paths must not.
    std::vector<std::string> options;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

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
        ASSERT_EQ(runTool(command).status, 0);
        for (const std::string& path : layout.present)
            EXPECT_TRUE(fs::is_directory(folder.hostPath("m/" + path))) << path;
        for (const std::string& path : layout.absent) EXPECT_FALSE(fs::exists(folder.hostPath("m/" + path))) << path;
        os::detail::MachineConfig config = os::detail::readMachineConfig(folder.hostPath("m"));
        // options[3] is the value after --arch, so each layout must keep --arch at index 2.
        EXPECT_EQ(config.is64Bit(), layout.options[3] == "x64");
    }
}

TEST(MachineTool, WritesTheMachinesFacts) {
    testsupport::TemporaryMachine folder;
    // --admin may be repeated. Its values are kept in the order given, as written.
    ASSERT_EQ(runTool({"create", folder.hostPath("m"), "--windows", "5.2", "--arch", "x64", "--build", "3791",
                       "--service-pack", "1", "--computer", "BUILD-7", "--admin", "alice", "--admin", "1001",
                       "--shell-folders-fail"})
                  .status,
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
    // Status 2 means a malformed command line. Status 1 means a well-formed one that failed, such
    // as a bad value or an existing machine.
    EXPECT_EQ(runTool({"create", target, "--windows"}).status, 2);
    EXPECT_EQ(runTool({"create", target, "--windows", "5.1", "--arch", "arm"}).status, 1);
    // A create refused for a bad value writes no configuration.
    EXPECT_FALSE(fs::exists(target + "/machine.conf"));
    EXPECT_EQ(runTool({"show", target}).status, 1) << "no machine there";
    EXPECT_EQ(runTool({"create", target, "--windows", "5.1", "--arch", "x86"}).status, 0);
    // The target already holds a machine, so this create fails and the first machine's
    // configuration stays as it was.
    EXPECT_EQ(runTool({"create", target, "--windows", "6.1", "--arch", "x64"}).status, 1);
    EXPECT_FALSE(os::detail::readMachineConfig(target).is64Bit()) << "the machine is left as it was";
    EXPECT_EQ(runTool({"show", target}).status, 0);
    // "launch" is no command of the tool, so it gets the usage status 2.
    EXPECT_EQ(runTool({"launch", target}).status, 2);
}

TEST(MachineTool, HelpShowsTheUsage) {
    // Help goes to standard output with status 0, and it prints nothing on the error stream.
    for (const char* flag : {"--help", "-h"}) {
        const ProgramRun run = runTool({flag});
        EXPECT_EQ(run.status, 0) << flag;
        EXPECT_EQ(firstLine(run.output),
                  "usage: oslayer-machine create DIR --windows MAJOR.MINOR --arch x86|x64 [--build N] [--service-pack N]");
        EXPECT_NE(run.output.find("oslayer-machine reg DIR add KEY [VALUE [TYPE DATA]]"), std::string::npos);
        EXPECT_EQ(run.errors, "") << flag;
    }
}

struct Refusal {
    std::vector<std::string> arguments;  // "DIR" stands for a folder that holds no machine
    int status;
    std::string said;  // the first line on the standard error, after "oslayer-machine: "
};

TEST(MachineTool, SaysWhatIsWrongWithACommandLine) {
    testsupport::TemporaryMachine folder;
    const std::string target = folder.hostPath("m");
    const Refusal refusals[] = {
        {{}, 2, "no command given"},
        {{"launch", "DIR"}, 2, "unknown command launch"},
        {{"show"}, 2, "show needs the machine folder"},
        {{"show", "DIR", "now"}, 2, "show takes only the machine folder"},
        {{"service", "DIR"}, 2, "service takes the machine folder and one service name"},
        {{"create", "DIR", "--arch", "x86"}, 2, "missing --windows"},
        {{"create", "DIR", "--windows", "6.1"}, 2, "missing --arch"},
        {{"create", "DIR", "--windows", "6.1", "--arch"}, 2, "--arch needs a value"},
        {{"create", "DIR", "--windows", "6.1", "--arch", "x64", "--colour", "blue"}, 2, "unknown option --colour of create"},
        {{"create", "DIR", "--windows", "xp", "--arch", "x86"}, 1, "--windows must be major.minor, as 5.1"},
        {{"create", "DIR", "--windows", "5.1", "--arch", "arm"}, 1, "--arch must be x86 or x64"},
        {{"create", "DIR", "--windows", "5.1", "--arch", "x86", "--computer", "a_b"}, 1,
         "--computer must be 1 to 15 letters, digits or hyphens"},
        {{"reg", "DIR", "query", "HKLM"}, 1, target + "/machine.conf: cannot read the machine's configuration"},
    };
    // Each refusal is taken by value, so "DIR" is replaced in a copy and the table stays
    // untouched.
    for (Refusal refusal : refusals) {
        for (std::string& argument : refusal.arguments)
            if (argument == "DIR") argument = target;
        const ProgramRun run = runTool(refusal.arguments);
        EXPECT_EQ(run.status, refusal.status) << refusal.said;
        EXPECT_EQ(firstLine(run.errors), "oslayer-machine: " + refusal.said);
        // The usage text follows the message exactly when the status is 2.
        EXPECT_EQ(run.errors.find("usage: ") != std::string::npos, refusal.status == 2) << refusal.said;
        EXPECT_EQ(run.output, "") << refusal.said;
    }
    // Every create above was refused, so the target folder must not exist.
    EXPECT_FALSE(fs::exists(target)) << "a refused create makes nothing";
}

TEST(MachineTool, TellsTheStateOfOneService) {
    TestMachine machine;
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    os::UniqueServiceHandle driver(os::CreateServiceW(manager.get(), L"KWZProbe", L"KWZProbe", os::SERVICE_ALL_ACCESS,
                                                      os::SERVICE_KERNEL_DRIVER, os::SERVICE_DEMAND_START,
                                                      os::SERVICE_ERROR_NORMAL, L"C:\\probe.sys", nullptr, nullptr,
                                                      nullptr, nullptr, nullptr));
    ASSERT_TRUE(driver);
    // The service is found although the name is typed in lower case. The output repeats the name
    // as typed.
    ProgramRun run = runToolIn(machine, "service", {"kwzprobe"});
    EXPECT_EQ(run.output,
              "service kwzprobe: stopped, exit code 1077 (No attempts to start the service have been made since the "
              "last boot.)\n");
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(os::StartServiceW(driver.get(), 0, nullptr)) << os::GetLastError();
    run = runToolIn(machine, "service", {"KWZProbe"});
    EXPECT_EQ(run.output, "service KWZProbe: running\n");
    EXPECT_EQ(run.status, 0);
    // An unreadable service gives status 1, but its message is printed on standard output, and the
    // error stream stays empty.
    run = runToolIn(machine, "service", {"KWZAbsent"});
    EXPECT_EQ(run.output,
              "service KWZAbsent: cannot be read: The specified service does not exist as an installed service. "
              "(error 1060)\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
}

struct TypedValue {
    std::string type;
    std::string typed;   // the data on the command line
    std::string stored;  // the bytes the registry keeps
    std::string shown;   // the data as query shows it
};

TEST(MachineToolRegistry, WritesValuesAsProgramsReadThemAndShowsThem) {
    TestMachine machine;
    // For example, "0x1F" is stored as 1f 00 00 00 and shown as "0x1f". "30000" is 0x7530, stored
    // as 30 75 00 00. A lower-case type name is accepted. In REG_MULTI_SZ a typed backslash-zero
    // separates the strings. Binary data comes back in upper-case hex.
    const TypedValue values[] = {
        {"REG_SZ", "Phrase 1", utf16(std::wstring(L"Phrase 1") + L'\0'), "Phrase 1"},
        {"REG_EXPAND_SZ", "%SystemRoot%\\x", utf16(std::wstring(L"%SystemRoot%\\x") + L'\0'), "%SystemRoot%\\x"},
        {"REG_DWORD", "0x1F", std::string("\x1f\0\0\0", 4), "0x1f"},
        {"reg_dword", "30000", std::string("\x30\x75\0\0", 4), "0x7530"},
        {"REG_MULTI_SZ", "a\\0b", utf16(std::wstring(L"a\0b\0\0", 5)), "a\\0b"},
        {"REG_BINARY", "00ff10", std::string("\x00\xff\x10", 3), "00FF10"},
    };
    std::string listing = PARAMETERS_SHOWN + "\n";
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const TypedValue& value = values[i];
        const std::string name = "Value" + std::to_string(i);
        ProgramRun run = runToolIn(machine, "reg", {"add", PARAMETERS, name, value.type, value.typed});
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.output, DONE);
        const auto stored = storedValue(PARAMETERS_PATH, os::utf8ToWide(name));
        ASSERT_TRUE(stored.has_value()) << value.type;
        EXPECT_EQ(stored->second, value.stored) << value.type;
        // Entry 3 was typed "reg_dword", but query shows the canonical upper-case type name.
        const std::string line = "    " + name + "    " + (i == 3 ? "REG_DWORD" : value.type) + "    " + value.shown + "\n";
        run = runToolIn(machine, "reg", {"query", PARAMETERS, name});
        EXPECT_EQ(run.output, PARAMETERS_SHOWN + "\n" + line);
        EXPECT_EQ(run.status, 0);
        // The listing follows the order of adding, which the full query below must reproduce.
        listing += line;
    }
    EXPECT_EQ(runToolIn(machine, "reg", {"query", PARAMETERS}).output, listing);
    // Querying the parent prints its name, a blank line, then each subkey's full name.
    EXPECT_EQ(runToolIn(machine, "reg", {"query", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent"})
                  .output,
              "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\n\n" + PARAMETERS_SHOWN + "\n");
}

TEST(MachineToolRegistry, AddsAndDeletesKeysAndValues) {
    TestMachine machine;
    const std::string key = "HKLM\\SOFTWARE\\KWZ\\Probe";
    // add with a key alone creates the key. add with a name and no type or data creates an empty
    // REG_SZ, shown with nothing after its type.
    EXPECT_EQ(runToolIn(machine, "reg", {"add", key}).output, DONE);
    EXPECT_EQ(runToolIn(machine, "reg", {"add", key, "Empty"}).output, DONE);
    EXPECT_EQ(runToolIn(machine, "reg", {"query", key}).output,
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\KWZ\\Probe\n    Empty    REG_SZ    \n");
    EXPECT_EQ(runToolIn(machine, "reg", {"delete", key, "Empty"}).output, DONE);
    ProgramRun run = runToolIn(machine, "reg", {"query", key, "Empty"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "oslayer-machine: HKEY_LOCAL_MACHINE\\SOFTWARE\\KWZ\\Probe, value Empty: The system cannot "
                          "find the file specified. (error 2)\n");
    // A key that still has subkeys is refused with access denied (error 5), and it remains.
    run = runToolIn(machine, "reg", {"delete", "HKLM\\SOFTWARE\\KWZ"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "oslayer-machine: HKEY_LOCAL_MACHINE\\SOFTWARE\\KWZ: Access is denied. (error 5)\n")
        << "a key with subkeys stays";
    EXPECT_EQ(runToolIn(machine, "reg", {"delete", key}).output, DONE);
    run = runToolIn(machine, "reg", {"query", key});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "oslayer-machine: HKEY_LOCAL_MACHINE\\SOFTWARE\\KWZ\\Probe: The system cannot find the file specified. "
              "(error 2)\n");
}

TEST(MachineToolRegistry, RefusesDataThatIsNotOfItsTypeAndWritesNothing) {
    TestMachine machine;
    // 4294967296 is 2^32, one past the largest REG_DWORD, so it is refused like malformed text.
    // Each refusal has status 2.
    const Refusal refusals[] = {
        {{"REG_DWORD", "12x"}, 2, "REG_DWORD data must be a number up to 4294967295, decimal or hexadecimal after 0x: 12x"},
        {{"REG_DWORD", "4294967296"}, 2,
         "REG_DWORD data must be a number up to 4294967295, decimal or hexadecimal after 0x: 4294967296"},
        {{"REG_BINARY", "abc"}, 2, "REG_BINARY data must be hexadecimal digits, two per byte: abc"},
        {{"REG_QWORD", "1"}, 2,
         "a value's type is REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD or REG_BINARY: REG_QWORD"},
    };
    for (const Refusal& refusal : refusals) {
        std::vector<std::string> command = {"add", PARAMETERS, "Bad"};
        command.insert(command.end(), refusal.arguments.begin(), refusal.arguments.end());
        const ProgramRun run = runToolIn(machine, "reg", command);
        EXPECT_EQ(run.status, refusal.status);
        EXPECT_EQ(firstLine(run.errors), "oslayer-machine: " + refusal.said);
    }
    // None of the refused adds may have written the value.
    EXPECT_FALSE(storedValue(PARAMETERS_PATH, L"Bad").has_value());
    EXPECT_EQ(firstLine(runToolIn(machine, "reg", {"query", "HKXX\\SOFTWARE"}).errors),
              "oslayer-machine: a key begins with HKLM, HKCU, HKCR or HKU, or their long names: HKXX\\SOFTWARE");
    EXPECT_EQ(firstLine(runToolIn(machine, "reg", {"list", "HKLM"}).errors),
              "oslayer-machine: unknown reg operation list (query, add, add-guarded or delete)");
}

TEST(MachineToolRegistry, AddGuardedMakesAKeyOnlyTheSystemAccountAndAdministratorsMayOpen) {
    // The test runs the tool as NOBODY_UID, and switching to another account needs root.
    if (os::GetCurrentUserId() != 0) GTEST_SKIP() << "runs the tool under another account: needs root";
    TestMachine machine;
    const std::string key = PARAMETERS + "\\Protected";
    ASSERT_EQ(runToolIn(machine, "reg", {"add-guarded", key, "ShutdownDigest", "REG_SZ", "0123"}).output, DONE);
    EXPECT_EQ(runToolIn(machine, "reg", {"query", key, "ShutdownDigest"}).status, 0);
    // The running root account could read the guarded key. The same query as NOBODY_UID is denied.
    const ProgramRun run = runToolIn(machine, "reg", {"query", key, "ShutdownDigest"}, testsupport::NOBODY_UID);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "oslayer-machine: " + PARAMETERS_SHOWN + "\\Protected: Access is denied. (error 5)\n");
}

struct AccountCase {
    // These are the machine's administrators, plus the status and error text expected when
    // NOBODY_UID tries to write.
    std::vector<std::string> administrators;
    int addStatus;
    std::string addErrors;
};

TEST(MachineToolRegistry, ActsAsTheAccountThatRunsIt) {
    const AccountCase cases[] = {
        {{}, 1, "oslayer-machine: " + PARAMETERS_SHOWN + ": Access is denied. (error 5)\n"},
        {{std::to_string(testsupport::NOBODY_UID)}, 0, ""},
    };
    for (const AccountCase& account : cases) {
        // The XP kind is copied and then only its administrators are changed.
        testsupport::MachineKind kind = TestMachine::windowsXp();
        kind.administrators = account.administrators;
        TestMachine machine(kind);
        ASSERT_EQ(runToolIn(machine, "reg", {"add", PARAMETERS, "NamePrefix", "REG_SZ", "KWZ"}).status, 0);
        // Any account may read the value, whether or not it is an administrator.
        ProgramRun run = runToolIn(machine, "reg", {"query", PARAMETERS, "NamePrefix"}, testsupport::NOBODY_UID);
        EXPECT_EQ(run.output, PARAMETERS_SHOWN + "\n    NamePrefix    REG_SZ    KWZ\n") << "every account reads it";
        // Only when NOBODY_UID is one of the administrators may it write. Otherwise the add fails
        // and the old data "KWZ" stays.
        run = runToolIn(machine, "reg", {"add", PARAMETERS, "NamePrefix", "REG_SZ", "ABC"}, testsupport::NOBODY_UID);
        EXPECT_EQ(run.status, account.addStatus);
        EXPECT_EQ(run.errors, account.addErrors);
        EXPECT_EQ(storedValue(PARAMETERS_PATH, L"NamePrefix")->second,
                  utf16(account.addStatus == 0 ? std::wstring(L"ABC") + L'\0' : std::wstring(L"KWZ") + L'\0'));
    }
}

}  // namespace

namespace {

TEST(MachineTool, DesktopPrintsTheAddressABrowserShowsTheSessionAt) {
    TestMachine machine;
    const ProgramRun run = runToolIn(machine, "desktop", {"--session", "2"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(machine.desktopPid(2).has_value()) << "the command started the session's desktop";
    // The address is a loopback URL on some port, followed by a 32-digit lower-case hex token.
    const std::regex address("http://127\\.0\\.0\\.1:[0-9]+/#token=[0-9a-f]{32}\n");
    EXPECT_TRUE(std::regex_match(run.output, address)) << run.output;
    // The same address as the desktop keeps for the session's account alone.
    const std::string file = machine.root() + "/sessions/2/browser-url";
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // Mode 0600 lets only the file's owner read it or write it.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), run.output);
}

TEST(MachineTool, DesktopPrintsTheSessionsStateAndTakesActions) {
    TestMachine machine;
    const os::UINT lockEvent = 7;
    // Asking for the state starts the session's desktop if none runs. A fresh session has no
    // windows.
    const ProgramRun state = runToolIn(machine, "desktop", {"--session", "3", "state"});
    EXPECT_EQ(state.status, 0) << state.errors;
    EXPECT_NE(state.output.find("\"session\": 3"), std::string::npos) << state.output;
    EXPECT_NE(state.output.find("\"windows\": []"), std::string::npos) << state.output;
    EXPECT_TRUE(machine.desktopPid(3).has_value()) << "the command started the session's desktop";

    const ProgramRun done =
        runToolIn(machine, "desktop", {"act", "{\"action\":\"session.change\",\"event\":" + std::to_string(lockEvent) + "}"});
    EXPECT_EQ(done.status, 0) << done.errors;
    EXPECT_NE(done.output.find("\"ok\": true"), std::string::npos) << done.output;

    // Closing a window that does not exist fails with status 1. The error is reported in the
    // output, not on the error stream.
    const ProgramRun refused = runToolIn(machine, "desktop", {"act", "{\"action\":\"window.close\",\"window\":\"x\"}"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("\"error\""), std::string::npos) << refused.output;

    // Each is a usage error with status 2: act without its argument, a session that is not a
    // number, and an unknown subcommand.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"act"}, {"--session", "one"}, {"click"}})
        EXPECT_EQ(runToolIn(machine, "desktop", bad).status, 2);
}

TEST(MachineTool, StopEndsTheSessionsDesktopsAndWaitsForThem) {
    TestMachine machine;
    std::vector<pid_t> desktops;
    for (const char* session : {"2", "3"}) {
        ASSERT_EQ(runToolIn(machine, "desktop", {"--session", session}).status, 0);
        // The session is given as text, then converted to the number under which the machine keeps
        // that session's desktop pid.
        const std::optional<pid_t> pid = machine.desktopPid(static_cast<std::uint32_t>(std::stoul(session)));
        ASSERT_TRUE(pid.has_value()) << "the command started the desktop of session " << session;
        desktops.push_back(*pid);
    }
    const ProgramRun stopped = runToolIn(machine, "stop", {});
    EXPECT_EQ(stopped.status, 0) << stopped.errors;
    // stop names the daemon first, then each desktop in the order of the session numbers.
    EXPECT_EQ(stopped.output, "stopped the daemon of " + machine.root() +
                                  "\nstopped the desktop of session 2\nstopped the desktop of session 3\n");
    // Ended when stop returned: a zero wait finds each process over.
    for (pid_t pid : desktops)
        EXPECT_TRUE(os::detail::waitForProcessEnd(pid, std::chrono::milliseconds(0))) << "desktop pid " << pid << " still runs";
    // With no daemon left, a second stop still succeeds and only says so.
    EXPECT_EQ(runToolIn(machine, "stop", {}).output, "no daemon serves " + machine.root() + "\n")
        << "a second stop finds nothing left to end";
}

// As the README's install example goes: a service installed to start automatically and started,
// the machine stopped, and the next command asks for it.
TEST(MachineTool, AnAutomaticServiceIsStartingWithTheNextCommandAfterStop) {
    TestMachine machine;
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    // Started first, in the order of the names, and never connecting: it holds the watched
    // service's start back until the test ends it.
    for (const auto& [name, mode] : {std::pair{"AutoBlocking", L"idle"}, std::pair{"Watched", L"normal"}}) {
        // AutoBlocking runs the test service in "idle" mode, which never connects a dispatcher.
        // Watched runs in "normal" mode.
        const std::wstring image = testsupport::quotedImagePath(testsupport::installTestService(machine, name), mode);
        os::UniqueServiceHandle service(os::CreateServiceW(manager.get(), os::utf8ToWide(name).c_str(), nullptr,
                                                           os::SERVICE_ALL_ACCESS, os::SERVICE_WIN32_OWN_PROCESS,
                                                           os::SERVICE_AUTO_START, os::SERVICE_ERROR_NORMAL,
                                                           image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(service) << name << ": " << os::GetLastError();
    }
    {
        // The handle is scoped so that it closes before the machine is stopped.
        os::UniqueServiceHandle watched(os::OpenServiceW(manager.get(), L"Watched", os::SERVICE_START));
        ASSERT_TRUE(os::StartServiceW(watched.get(), 0, nullptr)) << os::GetLastError();
    }
    // The value 600000 ms makes the manager wait ten minutes for AutoBlocking's dispatcher.
    // Watched then stays pending until the test kills AutoBlocking, and no time-out ends the wait
    // first.
    const ProgramRun longPipeWait =
        runToolIn(machine, "reg",
                  {"add", "HKLM\\SYSTEM\\CurrentControlSet\\Control", "ServicesPipeTimeout", "REG_DWORD", "600000"});
    ASSERT_EQ(longPipeWait.status, 0) << longPipeWait.output;
    // Closing the manager handle before stop leaves no open handle into the daemon being stopped.
    manager.reset();
    ASSERT_EQ(runToolIn(machine, "stop", {}).status, 0);

    // This command starts a new daemon, which begins the automatic starts. Watched shows no pid
    // because it is still queued behind AutoBlocking.
    ProgramRun run = runToolIn(machine, "service", {"Watched"});
    EXPECT_EQ(run.output, "service Watched: start pending\n") << "its start comes with the daemon the command started";
    EXPECT_EQ(run.status, 0);

    const std::regex blockingPid("service AutoBlocking: start pending, pid ([0-9]+)\n");
    std::smatch found;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // The status is polled until AutoBlocking's process exists, and its pid is captured
            // from the output.
            return std::regex_match((run = runToolIn(machine, "service", {"AutoBlocking"})).output, found, blockingPid);
        },
        [&] { return run.output; }));
    // Killing AutoBlocking's process ends its start, which frees Watched's start to go on.
    ASSERT_EQ(::kill(static_cast<pid_t>(std::stoi(found[1])), SIGKILL), 0);
    const std::regex running("service Watched: running, pid [0-9]+\n");
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return std::regex_match((run = runToolIn(machine, "service", {"Watched"})).output, running); },
        [&] { return run.output; }));
    // AutoBlocking died without connecting, so it is left stopped with exit code 1067.
    EXPECT_EQ(runToolIn(machine, "service", {"AutoBlocking"}).output,
              "service AutoBlocking: stopped, exit code 1067 (The process terminated unexpectedly.)\n")
        << "a start that failed shows its own exit code";
}

}  // namespace
