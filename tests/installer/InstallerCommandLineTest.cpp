// The installer's command line: every refusal with its text, the usage and its code, and what each
// verb writes and returns, called as the setup calls the library.
#include <gtest/gtest.h>

#include "InstallerLibrary.h"
#include "oslayer/RegistryTestSupport.h"
#include "os/Errors.h"
#include "os/Services.h"
#include "os/Text.h"
#include "support/ServiceTesting.h"

namespace {

using namespace installertest;
using namespace os;
using testsupport::TestMachine;

// One installer call: its arguments, the code it must return and the exact text it must write.
struct Case {
    std::vector<const wchar_t*> arguments;
    int result;
    std::string output;
};

// Builds a readable argument list for failure messages, shown as "(null)" for a null argument.
std::string describe(const std::vector<const wchar_t*>& arguments) {
    std::string text;
    for (const wchar_t* argument : arguments) text += " " + (argument != nullptr ? wideToUtf8(argument) : "(null)");
    return text;
}

void expectRuns(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Each case runs separately, so the earlier cases in a list can leave services or registry
        // values that later ones see.
        InstallerRun run = runInstaller(c.arguments);
        EXPECT_EQ(run.result, c.result) << describe(c.arguments);
        EXPECT_EQ(run.output, c.output) << describe(c.arguments);
    }
}

// A prefix of 64 characters is the longest accepted, and 65 is refused.
const std::wstring PREFIX_64(64, L'P');
const std::wstring PREFIX_65(65, L'P');

// The param count in each message includes the program's own name, so no arguments gives 1 and
// five give 6. The expected texts for "x" and "" show the index taken as the first character's
// code less that of '0': 'x' (120) gives 72 and the empty text's terminator gives -48. Some
// refusals write only the usage.
TEST(InstallerCommandLine, EveryArgumentCheckWritesTheUsageAndGives87) {
    TestMachine machine;
    expectRuns({
        {{}, 87, "ERROR: Invalid parameters. Param count 1 is not correct\r\n\r\n" + USAGE},
        {{L"stop", L"4", L"KWZ", L"x", L"y"}, 87, "ERROR: Invalid parameters. Param count 6 is not correct\r\n\r\n" + USAGE},
        {{L"install", L"C:\\x.exe", L"4", L"0", L"KWZ", L"p", L"q"}, 87,
         "ERROR: Invalid parameters. Param count 8 is not correct\r\n\r\n" + USAGE},
        {{L"remove", L"C:\\x.exe", L"4", L"0", L"KWZ"}, 87,
         "ERROR: Invalid parameters. Param count 6 is not correct\r\n\r\n" + USAGE},
        {{L"install", L"C:\\x.exe", L"4"}, 87, USAGE},
        {{L"remove", L"4", L"KWZ"}, 87, USAGE},
        {{L"control", L"0", L"KWZ"}, 87, "ERROR: operation \"control\" is not supported any more.\r\n\r\n" + USAGE},
        {{L"stop", L"4", nullptr}, 87, "ERROR: Invalid parameters. You must supply name prefix.\r\n\r\n" + USAGE},
        {{L"install", L"C:\\x.exe", L"2", L"1", L"KWZ"}, 87, USAGE},
        {{L"install", L"C:\\x.exe", L"7", L"1", L"KWZ"}, 87,
         "ERROR: Invalid parameters. Either Index 7 or Start 1 is not correct\r\n\r\n" + USAGE},
        {{L"upgrade", L"C:\\x.exe", L"4", L"2", L"KWZ"}, 87,
         "ERROR: Invalid parameters. Either Index 4 or Start 2 is not correct\r\n\r\n" + USAGE},
        {{L"stop", L"x", L"KWZ"}, 87, "ERROR: Invalid parameters. Either Index 72 or Start 0 is not correct\r\n\r\n" + USAGE},
        {{L"start", L"", L"KWZ"}, 87,
         "ERROR: Invalid parameters. Either Index -48 or Start 0 is not correct\r\n\r\n" + USAGE},
        {{L"uninstall", L"4", PREFIX_65.c_str()}, 87,
         "ERROR: Invalid parameters. Prefix length [65] exceeded max allowed [64].\r\n\r\n" + USAGE},
    });
    // After every refusal, the watcher service must not exist, so no check made anything.
    os::UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    EXPECT_EQ(OpenServiceW(manager.get(), L"KWZTPNWatcher", SERVICE_QUERY_STATUS), nullptr) << "nothing was made";
}

TEST(InstallerCommandLine, StartOfTheTestFrameworkNeedsItsArgument) {
    TestMachine machine;
    // Verbs match in any case. Codes are written in hex and decimal, 0x427 being 1063. The test
    // framework's index 3 answers 1 with a hint about its missing argument.
    expectRuns({
        {{L"start", L"3", L"KWZ"}, 1,
         "Starting Service Service KWZTestFramework (KWZTestFramework)\r\n"
         "DO : installer start 3 <NamePrefix> <unit test> !! \r\n"},
        {{L"Start", L"4", L"KWZ"}, 1063,
         "Starting Service Service KWZTPNWatcher (KWZTPNWatcher)\r\n"
         "Starting KWZTPNWatcher *** Failed *** . Code 0x427 [1063]\r\n"},
        {{L"STOP", L"4", L"KWZ"}, 1063, "Stopping Service KWZTPNWatcher (KWZTPNWatcher)\r\n"
                                        "Stopping KWZTPNWatcher *** Failed ***. Code 0x427 [1063]\r\n"},
        {{L"uninstall", L"4", L"KWZ"}, 1063,
         "Unloading the Service KWZTPNWatcher (KWZTPNWatcher)\r\n"
         "\r\nw2kServiceRemove(): open failed\r\n"
         "\r\nService Remove failed. Code 0x427\r\n"
         "Unloading KWZTPNWatcher failed !!! Code 0x427 [1063]\r\n"},
    });
}

// The watcher's key under the services tree, where the tests read back what the installer wrote.
const std::wstring WATCHER_KEY = L"SYSTEM\\CurrentControlSet\\Services\\KWZTPNWatcher";
const std::string INSTALL_HEADER =
    "\r\n Installing Service: \"KWZTPNWatcher\" (KWZTPNWatcher) Image: C:\\KWZ\\watcher.exe No Start requested\r\n";
const std::string UPGRADE_HEADER =
    "\r\n Upgrading Service: \"KWZTPNWatcher\" (KWZTPNWatcher) Image: C:\\KWZ\\watcher.exe No Start requested\r\n";

TEST(InstallerCommandLine, InstallUpgradeAndUninstallOfOneService) {
    TestMachine machine;
    const std::vector<const wchar_t*> install = {L"INSTALL", L"C:\\KWZ\\watcher.exe", L"4", L"0", L"KWZ"};
    const std::vector<const wchar_t*> upgrade = {L"upgrade", L"C:\\KWZ\\watcher.exe", L"4", L"0", L"KWZ"};
    // The first install succeeds. The upgrade that follows meets the existing service, and the
    // installer passes that code, 1073, back as its result.
    expectRuns({{install, 0,
                 INSTALL_HEADER + "w2kServiceAdd(): returning =true\n"
                                  "Installing Service KWZTPNWatcher (KWZTPNWatcher) returning 0\r\n"},
                {upgrade, 1073,
                 UPGRADE_HEADER + "\r\nCreateService ERROR: Invalid service account\r\n"
                                  "w2kServiceAdd(): The specified service already exists.\r\n\n"
                                  "w2kServiceAdd(): returning =false\n"
                                  "\r\nService add failed\r\n"
                                  "Upgrading Service KWZTPNWatcher (KWZTPNWatcher) returning 1073\r\n"}});
    // A service's program path is stored in quotes.
    EXPECT_EQ(registrytest::read(HKEY_LOCAL_MACHINE, WATCHER_KEY, L"ImagePath").second.data,
              registrytest::sz(L"\"C:\\KWZ\\watcher.exe\""))
        << "a service's program is quoted";

    // A handle kept open holds the deleted service, marked for deletion.
    os::UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    // While this handle stays open, uninstalling only marks the service for deletion, and it keeps
    // existing.
    os::UniqueServiceHandle held(OpenServiceW(manager.get(), L"KWZTPNWatcher", SERVICE_QUERY_STATUS));
    ASSERT_TRUE(held);
    const std::string uninstalled = "Unloading the Service KWZTPNWatcher (KWZTPNWatcher)\r\n"
                                    "\r\nKWZTPNWatcher has been un-installed. No reboot necessary.\r\n";
    // Uninstalling twice succeeds both times with the same text. The install then fails with 1072
    // because the marked service is still held.
    expectRuns({{{L"uninstall", L"4", L"KWZ"}, 0, uninstalled},
                {{L"Uninstall", L"4", L"KWZ"}, 0, uninstalled},
                {install, 1072,
                 INSTALL_HEADER + "\r\nCreateService ERROR: unknown 1072\r\n"
                                  "w2kServiceAdd(): The specified service has been marked for deletion.\r\n\n"
                                  "w2kServiceAdd(): returning =false\n"
                                  "\r\nService add failed\r\n"
                                  "Installing Service KWZTPNWatcher (KWZTPNWatcher) returning 1072\r\n"}});
    // Sets an old prefix on the marked service so the upgrade below can be seen to replace it.
    ASSERT_EQ(registrytest::write(HKEY_LOCAL_MACHINE, WATCHER_KEY + L"\\Parameters", L"NamePrefix", REG_SZ,
                                  registrytest::sz(L"OLD")),
              0);
    // An upgrade with a new prefix makes a service under the new name. An upgrade with KWZ returns
    // 0 despite 1072 and rewrites NamePrefix on the marked service.
    expectRuns({{{L"upgrade", L"C:\\KWZ\\watcher.exe", L"4", L"0", L"NEW"}, 0,
                 "\r\n Upgrading Service: \"NEWTPNWatcher\" (NEWTPNWatcher) Image: C:\\KWZ\\watcher.exe "
                 "No Start requested\r\n"
                 "w2kServiceAdd(): returning =true\n"
                 "Upgrading Service NEWTPNWatcher (NEWTPNWatcher) returning 0\r\n"},
                {upgrade, 0,
                 UPGRADE_HEADER + "\r\nCreateService ERROR: unknown 1072\r\n"
                                  "w2kServiceAdd(): The specified service has been marked for deletion.\r\n\n"
                                  "w2kServiceAdd(): returning =true\n"
                                  "Upgrading Service KWZTPNWatcher (KWZTPNWatcher) returning 0\r\n"}});
    EXPECT_EQ(registrytest::read(HKEY_LOCAL_MACHINE, WATCHER_KEY + L"\\Parameters", L"NamePrefix").second,
              (registrytest::Value{REG_SZ, registrytest::sz(L"KWZ")}))
        << "the upgrade wrote the prefix over the marked service";

    // Releasing the last handle lets the marked deletion complete, so the service can no longer be
    // opened.
    held.reset();
    EXPECT_EQ(OpenServiceW(manager.get(), L"KWZTPNWatcher", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST(InstallerCommandLine, AStopTheServiceRefusesGivesItsCode) {
    TestMachine machine;
    os::UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    std::wstring imagePath =
        testsupport::quotedImagePath(testsupport::installTestService(machine, "watcher"), L"no-stop");
    // Creates the watcher directly with a test program started with "no-stop", which refuses the
    // stop request.
    os::UniqueServiceHandle watcher(CreateServiceW(manager.get(), L"KWZTPNWatcher", nullptr, SERVICE_ALL_ACCESS,
                                                   SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                                   imagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(StartServiceW(watcher.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(testsupport::waitForServiceState(watcher.get(), SERVICE_RUNNING));
    // The refusal comes back as code 1052 (0x41c), written and returned.
    expectRuns({{{L"stop", L"4", L"KWZ"}, 1052,
                 "Stopping Service KWZTPNWatcher (KWZTPNWatcher)\r\n"
                 "Stopping KWZTPNWatcher *** Failed ***. Code 0x41c [1052]\r\n"}});
}

TEST(InstallerCommandLine, APrefixOf64CharactersMakesNamesOf77) {
    TestMachine machine;
    // Index 6 is the ErHr driver. A 64-character prefix still installs, with its name being the
    // prefix plus "TPNErHr".
    InstallerRun run = runInstaller({L"install", L"C:\\drivers\\erhr.sys", L"6", L"0", PREFIX_64.c_str()});
    EXPECT_EQ(run.result, 0) << run.output;
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\" + PREFIX_64 + L"TPNErHr";
    // On this default test machine the ErHr driver's image path points into System32\Drivers.
    EXPECT_EQ(registrytest::read(HKEY_LOCAL_MACHINE, key, L"ImagePath").second.data,
              registrytest::sz(L"System32\\Drivers\\erhr.sys"))
        << "a boot driver is found in the system's drivers folder";
    EXPECT_EQ(registrytest::read(HKEY_LOCAL_MACHINE, key + L"\\Parameters", L"NamePrefix").second.data,
              registrytest::sz(PREFIX_64));
}

TEST(InstallerCommandLine, AgentParametersOfAtMost128Characters) {
    TestMachine machine;
    const std::wstring longest(128, L'a');
    const std::wstring tooLong(129, L'a');
    // Index 2 is the agent, and its sixth argument is its parameter text. At 129 characters the
    // add fails with 87 before any w2kServiceAdd line is written.
    InstallerRun refused = runInstaller({L"install", L"C:\\KWZ\\agent.exe", L"2", L"0", L"KWZ", tooLong.c_str()});
    EXPECT_EQ(refused.result, 87);
    EXPECT_EQ(refused.output,
              "\r\n Installing Service: \"KWZTPNAgent\" (KWZTPNAgent) Image: C:\\KWZ\\agent.exe No Start requested\r\n"
              "\r\nService add failed\r\n"
              "Installing Service KWZTPNAgent (KWZTPNAgent) returning 87\r\n");
    InstallerRun accepted = runInstaller({L"install", L"C:\\KWZ\\agent.exe", L"2", L"0", L"KWZ", longest.c_str()});
    EXPECT_EQ(accepted.result, 0) << accepted.output;
    // Accepted parameters follow the quoted program path after one space.
    EXPECT_EQ(registrytest::read(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent", L"ImagePath")
                  .second.data,
              registrytest::sz(L"\"C:\\KWZ\\agent.exe\" " + longest));
}

TEST(InstallerCommandLine, On64BitWindowsTheShimIsRefusedAndTheFilterStandsAlone) {
    // On a 64-bit machine the shim, index 5, is refused with 50 for install, start and uninstall
    // alike.
    TestMachine machine(TestMachine::windows7x64());
    const std::string refusal = "ERROR: Shim cannot be installed on a 64 bit OS.\r\n\r\n" + USAGE;
    expectRuns({{{L"install", L"C:\\drivers\\shim.sys", L"5", L"0", L"KWZ"}, 50, refusal},
                {{L"start", L"5", L"KWZ"}, 50, refusal},
                {{L"uninstall", L"5", L"KWZ"}, 50, refusal}});
    EXPECT_EQ(runInstaller({L"install", L"C:\\drivers\\filter.sys", L"1", L"0", L"KWZ"}).result, 0);
    EXPECT_EQ(runInstaller({L"install", L"C:\\drivers\\erhr.sys", L"6", L"0", L"KWZ"}).result, 0);
    const std::wstring services = L"SYSTEM\\CurrentControlSet\\Services\\";
    // The filter, index 1, is made without a DependOnService value on this machine.
    EXPECT_EQ(registrytest::read(HKEY_LOCAL_MACHINE, services + L"KWZTPNFilter", L"DependOnService").first,
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registrytest::read(HKEY_LOCAL_MACHINE, services + L"KWZTPNFilter", L"ImagePath").second.data,
              registrytest::sz(L"C:\\drivers\\filter.sys"))
        << "a driver's path stays unquoted";
    // On this machine the ErHr image path points into SysWOW64\Drivers instead of System32.
    EXPECT_EQ(registrytest::read(HKEY_LOCAL_MACHINE, services + L"KWZTPNErHr", L"ImagePath").second.data,
              registrytest::sz(L"SysWOW64\\Drivers\\erhr.sys"));
}

}  // namespace
