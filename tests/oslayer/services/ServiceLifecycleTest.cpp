// Services as their clients and their own processes meet them: records in the registry, a real
// process per start with its arguments, controls delivered to its handler, and the end of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "os/Errors.h"
#include "os/Services.h"
#include "oslayer/RegistryTestSupport.h"
#include "support/ServiceTesting.h"
#include "support/WaitUntil.h"

namespace {

using namespace os;
using namespace testsupport;
using registrytest::read;
using registrytest::sz;

// The trailing backslash lets a service name be appended directly to form its key.
const std::wstring SERVICES_KEY = L"SYSTEM\\CurrentControlSet\\Services\\";

// Returns the four bytes of `value` in the host's byte order. The registry is compared byte for
// byte against this form of a REG_DWORD.
std::string dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

// The environment of a running process, one NAME=value per entry.
std::vector<std::string> environmentOf(DWORD process) {
    // /proc/PID/environ holds NUL-separated NAME=value entries. If the process is gone the stream
    // fails to open, and the result is empty.
    std::ifstream file("/proc/" + std::to_string(process) + "/environ", std::ios::binary);
    std::vector<std::string> entries;
    for (std::string entry; std::getline(file, entry, '\0');) entries.push_back(entry);
    return entries;
}

bool contains(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

class ServiceLifecycle : public ::testing::Test {
protected:
    // A failure here is recorded but does not end the test, since fatal assertions cannot be used
    // in a constructor.
    ServiceLifecycle() : manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {
        EXPECT_TRUE(manager) << GetLastError();
    }

    // Creates an own-process service running the test service program with `arguments`.
    DWORD create(const std::string& name, const std::wstring& arguments, os::UniqueServiceHandle& service,
                 DWORD startType = SERVICE_DEMAND_START) {
        // installTestService copies the test service program into the machine under `name`.
        // quotedImagePath quotes its path and appends `arguments`, which the program gets as its
        // own command line.
        std::wstring imagePath = quotedImagePath(installTestService(machine, name), arguments);
        service.reset(CreateServiceW(manager.get(), utf8ToWide(name).c_str(), nullptr, SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, startType, SERVICE_ERROR_NORMAL, imagePath.c_str(),
                                     nullptr, nullptr, nullptr, nullptr, nullptr));
        // On failure `service` holds null and the error from CreateServiceW is returned. On
        // success the result is 0.
        return service ? 0 : GetLastError();
    }

    DWORD control(const os::UniqueServiceHandle& service, DWORD code) {
        SERVICE_STATUS status{};
        return resultOf(ControlService(service.get(), code, &status));
    }

    // The machine is declared first, so it exists before the manager is opened and outlives the
    // manager's handle.
    TestMachine machine;
    os::UniqueServiceHandle manager;
};

TEST_F(ServiceLifecycle, CreatingWritesTheRecordWhereWindowsKeepsIt) {
    os::UniqueServiceHandle driver(CreateServiceW(
        manager.get(), L"KWZTPNShim", L"KWZTPNShim", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
        SERVICE_ERROR_NORMAL, L"C:\\drivers\\shim.sys", nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(driver) << GetLastError();
    // Each name carries an explicit "\0", and the array's terminator adds the last null of the
    // list.
    const wchar_t dependencies[] = L"KWZTPNShim\0Other\0";
    os::UniqueServiceHandle service(CreateServiceW(manager.get(), L"KWZTPNAgent", L"Agent display", SERVICE_ALL_ACCESS,
                                                   SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                                   L"\"C:\\Program Files\\KWZ\\agent.exe\" KWZTPNAgent", nullptr,
                                                   nullptr, dependencies, nullptr, nullptr));
    ASSERT_TRUE(service) << GetLastError();
    wchar_t text[] = L"Provides Cryvora Against Cyber Crime.";
    SERVICE_DESCRIPTIONW description{text};
    ASSERT_TRUE(ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description));

    const std::wstring key = SERVICES_KEY + L"KWZTPNAgent";
    // Each expected entry gives a value's type and its raw bytes. sz yields a string's bytes with
    // its terminating null.
    const std::pair<std::wstring, registrytest::Value> expected[] = {
        {L"Type", {REG_DWORD, dword(SERVICE_WIN32_OWN_PROCESS)}},
        {L"Start", {REG_DWORD, dword(SERVICE_AUTO_START)}},
        {L"ErrorControl", {REG_DWORD, dword(SERVICE_ERROR_NORMAL)}},
        {L"ImagePath", {REG_EXPAND_SZ, sz(L"\"C:\\Program Files\\KWZ\\agent.exe\" KWZTPNAgent")}},
        {L"DisplayName", {REG_SZ, sz(L"Agent display")}},
        {L"DependOnService", {REG_MULTI_SZ, sz(L"KWZTPNShim") + sz(L"Other") + std::string(2, '\0')}},
        {L"ObjectName", {REG_SZ, sz(L"LocalSystem")}},
        {L"Description", {REG_SZ, sz(L"Provides Cryvora Against Cyber Crime.")}},
    };
    for (const auto& [name, value] : expected) {
        auto [status, stored] = read(HKEY_LOCAL_MACHINE, key, name);
        EXPECT_EQ(status, 0) << os::wideToUtf8(name);
        EXPECT_EQ(stored, value) << os::wideToUtf8(name);
    }
    // A driver's record gets no ObjectName value at all, so the read fails with FILE_NOT_FOUND
    // rather than returning an empty string.
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, SERVICES_KEY + L"KWZTPNShim", L"ObjectName").first, ERROR_FILE_NOT_FOUND)
        << "a driver runs in no account";
    SERVICE_STATUS_PROCESS status = serviceStatus(service.get());
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status.dwServiceType, SERVICE_WIN32_OWN_PROCESS);
    // A service that has never run reports stopped with ERROR_SERVICE_NEVER_STARTED rather than 0.
    EXPECT_EQ(status.dwWin32ExitCode, ERROR_SERVICE_NEVER_STARTED);
}

TEST_F(ServiceLifecycle, RunsAsAProcessOfTheMachineUntilStopped) {
    os::UniqueServiceHandle service;
    ASSERT_EQ(create("alpha", L"normal", service), 0);
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(waitForServiceState(service.get(), SERVICE_RUNNING));
    SERVICE_STATUS_PROCESS running = serviceStatus(service.get());
    EXPECT_NE(running.dwProcessId, 0u);
    // The test service in "normal" mode declares that it accepts stop and pause/continue, and
    // nothing else.
    EXPECT_EQ(running.dwControlsAccepted, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE);
    EXPECT_EQ(running.dwWin32ExitCode, 0u);
    std::vector<std::string> environment = environmentOf(running.dwProcessId);
    EXPECT_TRUE(contains(environment, "OSLAYER_SESSION=0")) << "services run in session 0";
    EXPECT_TRUE(contains(environment, "OSLAYER_ROOT=" + machine.root()));
    struct stat process {};
    // The owner of /proc/PID is the process's user, so uid 0 means it runs as root.
    ASSERT_EQ(::stat(("/proc/" + std::to_string(running.dwProcessId)).c_str(), &process), 0);
    EXPECT_EQ(process.st_uid, 0u) << "in the system account";
    EXPECT_EQ(std::filesystem::canonical("/proc/" + std::to_string(running.dwProcessId) + "/cwd"),
              std::filesystem::canonical(machine.hostPath("drive_c/WINDOWS/system32")));
    // A second start while the service runs is refused. The process and state are left as they
    // were.
    EXPECT_EQ(StartServiceW(service.get(), 0, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

    ASSERT_EQ(control(service, SERVICE_CONTROL_STOP), 0);
    ASSERT_TRUE(waitForServiceState(service.get(), SERVICE_STOPPED));
    EXPECT_EQ(serviceStatus(service.get()).dwProcessId, 0u);
    EXPECT_EQ(serviceStatus(service.get()).dwWin32ExitCode, 0u);
    // The log is written by the process itself after the stop is reported. Waiting for its last
    // entry makes the full comparison below see every line.
    ASSERT_TRUE(waitForTestServiceLog(machine, "alpha", "dispatcher|0")) << "the dispatcher returned TRUE";
    EXPECT_EQ(testServiceLog(machine, "alpha"),
              (std::vector<std::string>{"main|normal", "service|alpha", "control|1", "stopping", "dispatcher|0"}));
    // kill with signal 0 only probes for the process. It fails once the pid is gone, so this waits
    // for the process to end.
    EXPECT_TRUE(waitUntil([&] { return ::kill(static_cast<pid_t>(running.dwProcessId), 0) != 0; },
                          [&] { return "the service's process " + std::to_string(running.dwProcessId) + " still runs"; }));

    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << "a stopped service starts again: " << GetLastError();
    EXPECT_TRUE(waitForServiceState(service.get(), SERVICE_RUNNING));
}

TEST_F(ServiceLifecycle, StartArgumentsReachServiceMainAndImagePathArgumentsTheProgram) {
    os::UniqueServiceHandle service;
    // The image path holds one argument in quotes with a space, and a backslash before a quote. In
    // C:\x\"y the first backslash stays literal and the second makes the quote literal, so the
    // program sees C:\x"y.
    ASSERT_EQ(create("args", L"normal \"two words\" C:\\x\\\"y", service), 0);
    const wchar_t* arguments[] = {L"first", L"second argument"};
    // With no arguments ServiceMain gets only its name, as "service|alpha" shows. Given arguments,
    // it gets exactly these, with no name put in front.
    ASSERT_TRUE(StartServiceW(service.get(), 2, arguments)) << GetLastError();
    ASSERT_TRUE(waitForTestServiceLog(machine, "args", "service|first|second argument"));
    EXPECT_EQ(testServiceLog(machine, "args").front(), "main|normal|two words|C:\\x\"y");
}

TEST_F(ServiceLifecycle, ControlsReachTheHandlerWhoseResultControlServiceReports) {
    os::UniqueServiceHandle service;
    ASSERT_EQ(create("controls", L"normal", service), 0);
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr));
    ASSERT_TRUE(waitForServiceState(service.get(), SERVICE_RUNNING));

    SERVICE_STATUS status{};
    // The status that ControlService fills in is the one the handler reported in answer to the
    // control.
    ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_PAUSE, &status)) << GetLastError();
    EXPECT_EQ(status.dwCurrentState, SERVICE_PAUSED) << "the status the handler reported comes back";
    ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_CONTINUE, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    // Interrogate and 200 reach the handler, which returns 0. The handler answers 201 with
    // ERROR_CALL_NOT_IMPLEMENTED. Shutdown and 256, which lies past the application range 128 to
    // 255, are refused with INVALID_PARAMETER. PARAMCHANGE is not among the accepted controls. The
    // log below shows that none of these last three reached the handler.
    const std::pair<DWORD, DWORD> results[] = {
        {SERVICE_CONTROL_INTERROGATE, 0},
        {200, 0},
        {201, ERROR_CALL_NOT_IMPLEMENTED},
        {SERVICE_CONTROL_SHUTDOWN, ERROR_INVALID_PARAMETER},
        {256, ERROR_INVALID_PARAMETER},
        {SERVICE_CONTROL_PARAMCHANGE, ERROR_INVALID_SERVICE_CONTROL},
    };
    for (const auto& [code, expected] : results) EXPECT_EQ(control(service, code), expected) << "control " << code;
    EXPECT_EQ(testServiceLog(machine, "controls"),
              (std::vector<std::string>{"main|normal", "service|controls", "control|2", "control|3", "control|4",
                                        "control|200", "control|201"}));
}

TEST_F(ServiceLifecycle, ControlsAreRefusedByState) {
    os::UniqueServiceHandle stopped, pending, refusing;
    ASSERT_EQ(create("stopped", L"normal", stopped), 0);
    // In "pending" mode the program stays in start pending. In "no-stop" mode it runs without
    // accepting stop.
    ASSERT_EQ(create("pending", L"pending", pending), 0);
    ASSERT_EQ(create("refusing", L"no-stop", refusing), 0);
    EXPECT_EQ(control(stopped, SERVICE_CONTROL_STOP), ERROR_SERVICE_NOT_ACTIVE);

    ASSERT_TRUE(StartServiceW(pending.get(), 0, nullptr));
    ASSERT_TRUE(waitForTestServiceLog(machine, "pending", "service|pending"));
    // Check point 1 means the service has sent at least one pending report. Controls are only
    // tried once that state is certain.
    ASSERT_TRUE(waitUntil([&] { return serviceStatus(pending.get()).dwCheckPoint == 1; }, [&] {
        const SERVICE_STATUS_PROCESS status = serviceStatus(pending.get());
        return "state " + std::to_string(status.dwCurrentState) + ", check point " + std::to_string(status.dwCheckPoint);
    }));
    // While a start is pending even interrogation is refused, and nothing reaches the handler.
    EXPECT_EQ(control(pending, SERVICE_CONTROL_STOP), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    EXPECT_EQ(control(pending, SERVICE_CONTROL_INTERROGATE), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);

    ASSERT_TRUE(StartServiceW(refusing.get(), 0, nullptr));
    ASSERT_TRUE(waitForServiceState(refusing.get(), SERVICE_RUNNING));
    SERVICE_STATUS status{};
    // Stop was not declared as accepted, so the manager refuses it. It still fills `status` with
    // the current state.
    EXPECT_FALSE(ControlService(refusing.get(), SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING) << "the refusal still tells the status";
    EXPECT_EQ(control(refusing, SERVICE_CONTROL_INTERROGATE), 0);
    EXPECT_EQ(testServiceLog(machine, "refusing").back(), "control|4") << "only the interrogation arrived";
}

TEST_F(ServiceLifecycle, AProcessThatDiesWithoutReportingLeavesItStoppedWith1067) {
    os::UniqueServiceHandle service;
    ASSERT_EQ(create("crash", L"normal", service), 0);
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr));
    ASSERT_TRUE(waitForServiceState(service.get(), SERVICE_RUNNING));
    // SIGKILL leaves the process no chance to report stopped. The manager must notice the death
    // itself and record ERROR_PROCESS_ABORTED (1067).
    ASSERT_EQ(::kill(static_cast<pid_t>(serviceStatus(service.get()).dwProcessId), SIGKILL), 0);
    ASSERT_TRUE(waitForServiceState(service.get(), SERVICE_STOPPED));
    SERVICE_STATUS_PROCESS status = serviceStatus(service.get());
    EXPECT_EQ(status.dwWin32ExitCode, ERROR_PROCESS_ABORTED);
    EXPECT_EQ(status.dwProcessId, 0u);
}

TEST_F(ServiceLifecycle, StartFailsForAProgramThatIsMissingEndsOrNeverConnects) {
    os::UniqueServiceHandle ending, idle;
    ASSERT_EQ(create("ending", L"exit", ending), 0);
    ASSERT_EQ(create("idle", L"idle", idle), 0);
    os::UniqueServiceHandle missing(CreateServiceW(
        manager.get(), L"missing", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
        SERVICE_ERROR_NORMAL, L"\"C:\\Services\\none.exe\"", nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(missing);

    EXPECT_EQ(resultOf(StartServiceW(missing.get(), 0, nullptr)), ERROR_FILE_NOT_FOUND);
    // In "exit" mode the program ends without ever connecting its dispatcher. The start fails, and
    // the same code is kept as the service's exit code.
    EXPECT_EQ(resultOf(StartServiceW(ending.get(), 0, nullptr)), ERROR_PROCESS_ABORTED);
    EXPECT_EQ(serviceStatus(ending.get()).dwWin32ExitCode, ERROR_PROCESS_ABORTED);
    // The machine's pipe time-out, shortened from its 30 s, bounds the wait for the dispatcher.
    os::UniqueRegistryKey control;
    ASSERT_EQ(registrytest::create(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control", control), 0);
    ASSERT_EQ(registrytest::set(control.get(), L"ServicesPipeTimeout", REG_DWORD, dword(1000)), 0);
    // In "idle" mode the program never connects its dispatcher. StartServiceW waits out the
    // one-second time-out set above, then fails, and the service is left stopped.
    EXPECT_EQ(resultOf(StartServiceW(idle.get(), 0, nullptr)), ERROR_SERVICE_REQUEST_TIMEOUT);
    SERVICE_STATUS_PROCESS status = serviceStatus(idle.get());
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status.dwWin32ExitCode, ERROR_SERVICE_REQUEST_TIMEOUT);
}

TEST_F(ServiceLifecycle, ADisabledServiceDoesNotStart) {
    os::UniqueServiceHandle service;
    ASSERT_EQ(create("disabled", L"normal", service, SERVICE_DISABLED), 0);
    EXPECT_EQ(resultOf(StartServiceW(service.get(), 0, nullptr)), ERROR_SERVICE_DISABLED);
}

// A program the manager did not start may not act as a service.
KWZ_CHILD_MAIN(DispatchWithoutManager) {
    // The child's exit status tells which step went wrong. 0 means both calls failed as expected;
    // 1 means the dispatcher connected; 2 means it failed with another error; 3 means a handler
    // was registered.
    wchar_t name[] = L"Anything";
    // The dispatcher table must end with an all-null entry.
    const SERVICE_TABLE_ENTRYW table[] = {
        {name, [](DWORD, LPWSTR*) {}},
        {nullptr, nullptr},
    };
    if (StartServiceCtrlDispatcherW(table)) return 1;
    if (GetLastError() != ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) return 2;
    return RegisterServiceCtrlHandlerW(name, [](DWORD) {}) == nullptr ? 0 : 3;
}

TEST_F(ServiceLifecycle, TheDispatcherOfAProgramNotStartedAsAServiceFailsWith1063) {
    // runChild runs the function in a separate process inside the machine and returns its exit
    // status.
    EXPECT_EQ(machine.runChild("DispatchWithoutManager"), 0);
}

}  // namespace
