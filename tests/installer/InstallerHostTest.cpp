// The installer as the setup runs it: outside/host loads libInstaller.so and calls `installer`, each
// step a process of its own, against a 32-bit Windows XP machine and a 64-bit Windows 7 machine.
// The services' programs are the test service program.
#include <gtest/gtest.h>

#include "oslayer/RegistryTestSupport.h"
#include "os/Errors.h"
#include "os/Services.h"
#include "os/Text.h"
#include "support/ProgramRun.h"
#include "support/ServiceTesting.h"

namespace {

using namespace os;
using namespace testsupport;
using registrytest::read;
using registrytest::sz;
using registrytest::Value;

// Registry path under HKEY_LOCAL_MACHINE that holds one key per service; the trailing backslash
// lets a name be appended directly, so SERVICES + L"KWZTPNWatcher" is that service's key.
const std::wstring SERVICES = L"SYSTEM\\CurrentControlSet\\Services\\";

// Runs one installer step; the result as an exit status holds it (its low 8 bits).
int installer(TestMachine& machine, const std::vector<std::wstring>& arguments) {
    // Each step is a new host process that loads the library and calls its installer export with
    // the rest as arguments; wide arguments become UTF-8 for that command line, and only the
    // machine's registry and services carry state from one step to the next.
    std::vector<std::string> command = {HOST_PROGRAM, INSTALLER_LIBRARY, "installer"};
    for (const std::wstring& argument : arguments) command.push_back(wideToUtf8(argument));
    return machine.run(command);
}

// Error codes reach the test through the same low byte as the exit status, so expected codes are
// masked alike; a code of 0x427 becomes 0x27.
int exitStatusOf(DWORD code) { return static_cast<int>(code & 0xFF); }

// The DWORD's bytes in host order, the form REG_DWORD data is compared in, so expectations match
// byte for byte.
std::string dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

// Keeps only the value and drops the status in first; checks that must see a value missing call
// read directly, as the DependOnService check below does.
Value valueOf(const std::wstring& service, const std::wstring& name) {
    return read(HKEY_LOCAL_MACHINE, SERVICES + service, name).second;
}

// A driver as the installer makes it: on demand, its description, its dependency and the prefix.
void expectDriver(const std::wstring& name, const std::wstring& dependency, const std::wstring& description) {
    EXPECT_EQ(valueOf(name, L"Type"), (Value{REG_DWORD, dword(SERVICE_KERNEL_DRIVER)})) << wideToUtf8(name);
    EXPECT_EQ(valueOf(name, L"Start"), (Value{REG_DWORD, dword(SERVICE_DEMAND_START)})) << wideToUtf8(name);
    EXPECT_EQ(valueOf(name, L"Description").data, sz(description)) << wideToUtf8(name);
    // With no dependency the value must be absent altogether, not empty; otherwise it is a
    // one-entry multi-string whose two extra zero bytes are the wide null that ends the list.
    if (dependency.empty())
        EXPECT_EQ(read(HKEY_LOCAL_MACHINE, SERVICES + name, L"DependOnService").first, ERROR_FILE_NOT_FOUND);
    else
        EXPECT_EQ(valueOf(name, L"DependOnService").data, sz(dependency) + std::string(2, '\0')) << wideToUtf8(name);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, SERVICES + name + L"\\Parameters", L"NamePrefix").second.data, sz(L"KWZ"));
}

TEST(InstallerHost, InstallsStartsStopsAndUninstallsTheWatcher) {
    TestMachine machine;
    std::wstring program = installTestService(machine, "KWZTPNWatcher");
    // Arguments follow the usage: service program, target 4, 1 to start it at once, and the name
    // prefix; the service name is the prefix followed by the target's name.
    ASSERT_EQ(installer(machine, {L"install", program, L"4", L"1", L"KWZ"}), 0);
    ASSERT_TRUE(waitForServiceStateByName(L"KWZTPNWatcher", SERVICE_RUNNING));
    EXPECT_EQ(valueOf(L"KWZTPNWatcher", L"Type"), (Value{REG_DWORD, dword(SERVICE_WIN32_OWN_PROCESS)}));
    EXPECT_EQ(valueOf(L"KWZTPNWatcher", L"Start"), (Value{REG_DWORD, dword(SERVICE_AUTO_START)}));
    // With no parameters given, the image path is the quoted program path and nothing more; the
    // agent below has its parameter after the quotes.
    EXPECT_EQ(valueOf(L"KWZTPNWatcher", L"ImagePath").data, sz(L"\"" + program + L"\""));
    EXPECT_EQ(valueOf(L"KWZTPNWatcher", L"DisplayName").data, sz(L"KWZTPNWatcher"));
    EXPECT_EQ(valueOf(L"KWZTPNWatcher", L"ObjectName").data, sz(L"LocalSystem"));
    EXPECT_EQ(valueOf(L"KWZTPNWatcher", L"Description").data, sz(L"TPN watcher service."));
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, SERVICES + L"KWZTPNWatcher\\Parameters", L"NamePrefix").second,
              (Value{REG_SZ, sz(L"KWZ")}));
    EXPECT_EQ(testServiceLog(machine, "KWZTPNWatcher").at(1), "service|KWZTPNWatcher")
        << "the installer starts a service with its name as the argument";

    // Stop and start are both idempotent: each is asked again of a service already in that state
    // and still gives 0.
    ASSERT_EQ(installer(machine, {L"stop", L"4", L"KWZ"}), 0);
    ASSERT_TRUE(waitForServiceStateByName(L"KWZTPNWatcher", SERVICE_STOPPED));
    EXPECT_EQ(installer(machine, {L"stop", L"4", L"KWZ"}), 0) << "a stopped service needs no stop";
    EXPECT_EQ(installer(machine, {L"start", L"4", L"KWZ"}), 0);
    EXPECT_EQ(installer(machine, {L"start", L"4", L"KWZ"}), 0) << "a running service counts as started";
    ASSERT_TRUE(waitForServiceStateByName(L"KWZTPNWatcher", SERVICE_RUNNING));

    // Uninstall stops the running service before removing it; the missing Type value shows its
    // registry entries are gone.
    EXPECT_EQ(installer(machine, {L"uninstall", L"4", L"KWZ"}), 0);
    EXPECT_TRUE(waitForServiceStateByName(L"KWZTPNWatcher", ERROR_SERVICE_DOES_NOT_EXIST)) << "stopped and removed";
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, SERVICES + L"KWZTPNWatcher", L"Type").first, ERROR_FILE_NOT_FOUND);
}

TEST(InstallerHost, TheAgentStartsAfterItsDriversOn32BitWindows) {
    TestMachine machine;
    // Targets 5, 1 and 0 are shim, filter and driver, installed without a start in the order of
    // their dependency chain, filter on shim and driver on filter.
    for (const wchar_t* target : {L"5", L"1", L"0"})
        ASSERT_EQ(installer(machine, {L"install", L"C:\\Drivers\\kwz.sys", target, L"0", L"KWZ"}), 0) << target;
    std::wstring agent = installTestService(machine, "KWZTPNAgent");
    // The extra argument is the agent's parameter, appended to the quoted image path and handed to
    // the program's main. Starting the agent brings up the three drivers it depends on, though
    // none was started when installed.
    ASSERT_EQ(installer(machine, {L"install", agent, L"2", L"1", L"KWZ", L"KWZTPNAgent"}), 0);

    for (const wchar_t* driver : {L"KWZTPNShim", L"KWZTPNFilter", L"KWZTPNDriver"})
        EXPECT_EQ(serviceStateByName(driver), SERVICE_RUNNING) << wideToUtf8(driver);
    EXPECT_TRUE(waitForServiceStateByName(L"KWZTPNAgent", SERVICE_RUNNING));
    expectDriver(L"KWZTPNShim", L"", L"TPN shim loader driver.");
    expectDriver(L"KWZTPNFilter", L"KWZTPNShim", L"TPN application activity monitor filter driver.");
    expectDriver(L"KWZTPNDriver", L"KWZTPNFilter", L"TPN application activity monitor driver.");
    EXPECT_EQ(valueOf(L"KWZTPNShim", L"ImagePath").data, sz(L"C:\\Drivers\\kwz.sys"));
    EXPECT_EQ(valueOf(L"KWZTPNAgent", L"ImagePath").data, sz(L"\"" + agent + L"\" KWZTPNAgent"));
    EXPECT_EQ(valueOf(L"KWZTPNAgent", L"DependOnService").data, sz(L"KWZTPNDriver") + std::string(2, '\0'));
    EXPECT_EQ(valueOf(L"KWZTPNAgent", L"Start"), (Value{REG_DWORD, dword(SERVICE_AUTO_START)}));
    EXPECT_EQ(valueOf(L"KWZTPNAgent", L"Description").data, sz(L"Provides Cryvora Against Cyber Crime."));
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, SERVICES + L"KWZTPNAgent\\Parameters", L"NamePrefix").second.data, sz(L"KWZ"));
    EXPECT_EQ(testServiceLog(machine, "KWZTPNAgent").front(), "main|KWZTPNAgent") << "the agent's parameters";

    // Stopping the driver while the agent that depends on it runs is refused; the step does not
    // stop dependents.
    EXPECT_EQ(installer(machine, {L"stop", L"0", L"KWZ"}), exitStatusOf(ERROR_DEPENDENT_SERVICES_RUNNING));
    EXPECT_EQ(installer(machine, {L"uninstall", L"2", L"KWZ"}), 0);
    EXPECT_TRUE(waitForServiceStateByName(L"KWZTPNAgent", ERROR_SERVICE_DOES_NOT_EXIST));
}

TEST(InstallerHost, TheAgentStartsAfterItsDriversOn64BitWindows) {
    TestMachine machine(TestMachine::windows7x64());
    // On 64-bit Windows target 5 is refused, so the filter is installed with no dependency and the
    // shim service never exists.
    EXPECT_EQ(installer(machine, {L"install", L"C:\\Drivers\\shim.sys", L"5", L"0", L"KWZ"}),
              exitStatusOf(ERROR_NOT_SUPPORTED));
    for (const wchar_t* target : {L"1", L"0", L"6"})
        ASSERT_EQ(installer(machine, {L"install", L"C:\\Drivers\\kwz.sys", target, L"0", L"KWZ"}), 0) << target;
    std::wstring agent = installTestService(machine, "KWZTPNAgent");
    ASSERT_EQ(installer(machine, {L"install", agent, L"2", L"1", L"KWZ", L"KWZTPNAgent"}), 0);
    EXPECT_TRUE(waitForServiceStateByName(L"KWZTPNAgent", SERVICE_RUNNING));
    EXPECT_EQ(serviceStateByName(L"KWZTPNShim"), ERROR_SERVICE_DOES_NOT_EXIST);
    expectDriver(L"KWZTPNFilter", L"", L"TPN application activity monitor filter driver.");
    expectDriver(L"KWZTPNDriver", L"KWZTPNFilter", L"TPN application activity monitor driver.");
    // Target 6 becomes a boot-start driver although its start flag was 0, and its image path is a
    // relative SysWOW64 path keeping only the file name of the path given.
    EXPECT_EQ(valueOf(L"KWZTPNErHr", L"Start"), (Value{REG_DWORD, dword(SERVICE_BOOT_START)}));
    EXPECT_EQ(valueOf(L"KWZTPNErHr", L"ImagePath").data, sz(L"SysWOW64\\Drivers\\kwz.sys"));
}

TEST(InstallerHost, TheTestFrameworkStartsWithItsUnitTestArgument) {
    TestMachine machine;
    std::wstring program = installTestService(machine, "KWZTestFramework");
    ASSERT_EQ(installer(machine, {L"install", program, L"3", L"0", L"KWZ"}), 0);
    EXPECT_EQ(serviceStateByName(L"KWZTestFramework"), SERVICE_STOPPED) << "installed without a start";
    // Without the unit-test argument, starting target 3 gives a plain 1 rather than a masked error
    // code.
    EXPECT_EQ(installer(machine, {L"start", L"3", L"KWZ"}), 1);
    ASSERT_EQ(installer(machine, {L"start", L"3", L"KWZ", L"unit-7"}), 0);
    EXPECT_TRUE(waitForTestServiceLog(machine, "KWZTestFramework", "service|unit-7"));
    // Unlike a start without an argument, which counts a running service as started, a start
    // carrying an argument reports ERROR_SERVICE_ALREADY_RUNNING.
    EXPECT_EQ(installer(machine, {L"start", L"3", L"KWZ", L"unit-7"}), exitStatusOf(ERROR_SERVICE_ALREADY_RUNNING))
        << "with an argument, a running service is an error";
}

// Outside a machine there is no service control manager to reach: the installer gives its code,
// and the person is told why.
TEST(InstallerHost, OutsideAMachineSaysWhyTheManagerCannotBeReached) {
    // outsideMachine runs the host with no machine root, so no service control manager exists; the
    // output must carry the bracketed error number, and the error stream only the host's notice
    // that the root is unset.
    const ProgramRun run =
        runProgram(outsideMachine({HOST_PROGRAM, INSTALLER_LIBRARY, "installer", "start", "2", "KWZ"}));
    EXPECT_EQ(run.status, exitStatusOf(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT));
    EXPECT_NE(run.output.find("[1063]"), std::string::npos) << run.output;
    EXPECT_EQ(run.errors, unsetRootNotice("host"));
}

}  // namespace
