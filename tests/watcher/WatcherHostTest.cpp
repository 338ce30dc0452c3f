// The watcher program as an operator meets it: from a console, and as a service of the machine's
// service control manager.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "WatcherFixture.h"
#include "oslayer/RegistryTestSupport.h"
#include "os/Errors.h"
#include "os/Services.h"
#include "os/Text.h"
#include "support/ProgramRun.h"
#include "support/ServiceTesting.h"

namespace watchertest {
namespace {

using testsupport::TestMachine;

// The exact text the watcher prints when it is run without a recognised option; the dispatcher
// test expects it for both "-INSTALL" and "-other", so option matching is case sensitive.
const std::string USAGE =
    "Simple -install          to install the service\n"
    "Simple -remove           to remove the service\n"
    "Simple -debug <params>   to run as a console app for debugging\n"
    "\nStartServiceCtrlDispatcher being called.\n"
    "This may take several seconds.  Please wait.\n";

TEST(WatcherConsole, DebugModeServesTheNamedPipeAndStopsOnCtrlC) {
    TestMachine machine;
    const std::string output = machine.hostPath("watcher.out");
    testsupport::ChildProcess& watcher =
        startWatcher(machine, {"-debug", "/PIPE", os::wideToUtf8(TEST_PIPE)}, output);
    // The call must wait for the listener, or it could race the watcher's creation of the pipe.
    ASSERT_TRUE(waitForPipe(TEST_PIPE));
    EXPECT_EQ(callWatcher(machine, TEST_PIPE, Request(1)).result, 50u);
    // SIGINT stands in for Ctrl+C in the console run; the watcher must then exit with status 0
    // after printing its stopping line.
    ASSERT_EQ(::kill(watcher.pid(), SIGINT), 0);
    EXPECT_EQ(watcher.wait(TestMachine::PROCESS_TIMEOUT), 0);
    EXPECT_EQ(fileContent(output), "Debugging Simple Service.\nStopping Simple Service.\n");
    EXPECT_EQ(eventLogOf(machine), "") << "debug mode writes no event";
}

// Outside a machine the pipe cannot be made and debug mode ends at once, saying why.
TEST(WatcherConsole, DebugModeOutsideAMachineSaysWhyItEnds) {
    // Run without a machine root, the pipe cannot be made; status 0 and the notice on standard
    // error show an orderly end rather than a crash.
    const testsupport::ProgramRun run = testsupport::runProgram(testsupport::outsideMachine({WATCHER_PROGRAM, "-debug"}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "Debugging Simple Service.\n");
    EXPECT_EQ(run.errors, testsupport::unsetRootNotice("KWZTPNWatcher"));
}

TEST(WatcherConsole, WithoutTheManagerTheDispatcherFailureIsLogged) {
    TestMachine machine;
    // Neither argument is a known option, so both fall through to the dispatcher, which fails
    // because no service control manager launched the process.
    for (const char* argument : {"-INSTALL", "-other"}) {
        const std::string output = machine.hostPath(std::string("out") + argument);
        EXPECT_EQ(startWatcher(machine, {argument}, output).wait(TestMachine::PROCESS_TIMEOUT), 0);
        EXPECT_EQ(fileContent(output), USAGE) << argument;
    }
    // The event log is tab-separated; this exact line, error number included, must appear once per
    // run, twice in all.
    const std::string entry = "SimpleService\t1\t0\t0\tSimpleService error: 1063\tStartServiceCtrlDispatcher failed.\n";
    EXPECT_EQ(eventLogOf(machine), entry + entry);
}

TEST(WatcherService, InstalledStartedServesRefusesStopAndIsRemoved) {
    TestMachine machine;
    const std::string installed = machine.hostPath("install.out");
    EXPECT_EQ(startWatcher(machine, {"-install"}, installed).wait(TestMachine::PROCESS_TIMEOUT), 0);
    EXPECT_EQ(fileContent(installed), "Simple Service installed.\n");
    // Its path has blanks, so only the quotes keep another program from being run in its place.
    EXPECT_EQ(registrytest::read(os::HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\SimpleService",
                                 L"ImagePath")
                  .second.data,
              registrytest::sz(L"\"" + std::wstring(WATCHER_PATH) + L"\""));

    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    os::UniqueServiceHandle service(os::OpenServiceW(manager.get(), L"SimpleService", os::SERVICE_ALL_ACCESS));
    ASSERT_TRUE(service);
    // GetLastError is streamed only on failure, giving the reason the start was refused.
    ASSERT_TRUE(os::StartServiceW(service.get(), 0, nullptr)) << os::GetLastError();
    // StartServiceW returns before the service reports running, so the state is polled before the
    // pipe is used.
    ASSERT_TRUE(testsupport::waitForServiceState(service.get(), os::SERVICE_RUNNING));
    // Started as a service with no pipe option, the watcher serves DEFAULT_PIPE.
    EXPECT_EQ(callWatcher(machine, DEFAULT_PIPE, Request(1)).result, 50u);

    os::SERVICE_STATUS status{};
    // The watcher does not accept the stop control, so the manager refuses it with
    // ERROR_INVALID_SERVICE_CONTROL without changing the service.
    EXPECT_FALSE(os::ControlService(service.get(), os::SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_SERVICE_CONTROL);
    EXPECT_EQ(callWatcher(machine, DEFAULT_PIPE, Request(1)).result, 50u) << "a refused stop changes nothing";

    const std::string removed = machine.hostPath("remove.out");
    // Removal runs while the service is still running; only the printed line is checked.
    EXPECT_EQ(startWatcher(machine, {"-remove"}, removed).wait(TestMachine::PROCESS_TIMEOUT), 0);
    EXPECT_EQ(fileContent(removed), "Simple Service removed.\n");
}

TEST(WatcherService, ASecondServerOfThePipeStopsWithItsEvent) {
    TestMachine machine;
    // This debug watcher gets no pipe option, so it takes DEFAULT_PIPE first and is never waited
    // on.
    startWatcher(machine, {"-debug"}, machine.hostPath("debug.out"));
    ASSERT_TRUE(waitForPipe(DEFAULT_PIPE));
    EXPECT_EQ(startWatcher(machine, {"-install"}, machine.hostPath("install.out")).wait(TestMachine::PROCESS_TIMEOUT),
              0);
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    os::UniqueServiceHandle service(os::OpenServiceW(manager.get(), L"SimpleService", os::SERVICE_ALL_ACCESS));
    ASSERT_TRUE(os::StartServiceW(service.get(), 0, nullptr)) << os::GetLastError();
    // The service cannot serve a pipe another process already serves, so it must reach
    // SERVICE_STOPPED rather than running.
    ASSERT_TRUE(testsupport::waitForServiceState(service.get(), os::SERVICE_STOPPED));
    // On failure the whole event log is printed, to show what was written instead.
    EXPECT_NE(eventLogOf(machine).find("\tUnable to create named pipe\n"), std::string::npos) << eventLogOf(machine);
}

// The answer to a control while the service starts is a report of that pending state too, and so
// moves the check point on as every report of the start does.
TEST(WatcherService, AControlAnsweredWhileStartingMovesTheCheckPointOn) {
    TestMachine machine;
    // The service program here is WATCHER_STATUS_PEER under the name WatcherStatus, and its record
    // is created by hand rather than through -install.
    const std::wstring program = testsupport::installServiceProgram(machine, "WatcherStatus", WATCHER_STATUS_PEER);
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    os::UniqueServiceHandle service(os::CreateServiceW(
        manager.get(), L"SimpleService", L"Simple Service", os::SERVICE_ALL_ACCESS, os::SERVICE_WIN32_OWN_PROCESS,
        os::SERVICE_DEMAND_START, os::SERVICE_ERROR_NORMAL, testsupport::quotedImagePath(program).c_str(), nullptr,
        nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(service) << os::GetLastError();
    ASSERT_TRUE(os::StartServiceW(service.get(), 0, nullptr)) << os::GetLastError();
    // The service stays starting once it has answered: its last report is the answer.
    ASSERT_TRUE(testsupport::waitForTestServiceLog(machine, "WatcherStatus", "answered"));
    // The log line marks the moment to look; an earlier read could still see the first report,
    // with check point 1.
    const os::SERVICE_STATUS_PROCESS status = testsupport::serviceStatus(service.get());
    EXPECT_EQ(status.dwCurrentState, static_cast<os::DWORD>(os::SERVICE_START_PENDING));
    // One start report plus the answer to a control gives check point 2; had the answer not
    // advanced the count, it would still read 1.
    EXPECT_EQ(status.dwCheckPoint, 2u) << "the first report had check point 1";
    // The answering report is expected to carry no wait hint and no exit code.
    EXPECT_EQ(status.dwWaitHint, 0u);
    EXPECT_EQ(status.dwWin32ExitCode, 0u);
}

}  // namespace
}  // namespace watchertest
