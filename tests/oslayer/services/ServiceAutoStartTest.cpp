// When the daemon starts, as when Windows boots, drivers of boot, system and automatic start run
// and services of automatic start are started; machine.conf can say no for tests. Records and
// pending deletions survive the daemon.
#include <signal.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "os/Errors.h"
#include "os/Services.h"
#include "os/Text.h"
#include "oslayer/RegistryTestSupport.h"
#include "support/ServiceTesting.h"
#include "support/WaitUntil.h"

namespace {

using namespace os;
using namespace testsupport;

struct Installed {
    std::wstring name;
    DWORD type;
    DWORD startType;
};

void create(const std::wstring& name, DWORD type, DWORD startType, const std::wstring& imagePath,
            const std::wstring& dependency = std::wstring()) {
    os::UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    const std::wstring dependencies = dependency.empty() ? std::wstring() : dependency + L'\0';
    os::UniqueServiceHandle created(CreateServiceW(
        manager.get(), name.c_str(), nullptr, SERVICE_ALL_ACCESS, type, startType, SERVICE_ERROR_NORMAL,
        imagePath.c_str(), nullptr, nullptr, dependency.empty() ? nullptr : dependencies.c_str(), nullptr, nullptr));
    ASSERT_TRUE(created) << wideToUtf8(name) << ": " << GetLastError();
}

// Creates the services; the test service program runs the own-process ones.
void install(const TestMachine& machine, const std::vector<Installed>& services) {
    for (const Installed& service : services) {
        std::wstring imagePath = service.type == SERVICE_WIN32_OWN_PROCESS
                                     ? quotedImagePath(installTestService(machine, wideToUtf8(service.name)))
                                     : L"System32\\Drivers\\" + service.name + L".sys";
        create(service.name, service.type, service.startType, imagePath);
    }
}

SERVICE_STATUS_PROCESS statusOf(const std::wstring& name) {
    os::UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    os::UniqueServiceHandle service(OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_STATUS));
    EXPECT_TRUE(service) << wideToUtf8(name) << ": " << GetLastError();
    return service ? serviceStatus(service.get()) : SERVICE_STATUS_PROCESS{};
}

DWORD stateOf(const std::wstring& name) { return statusOf(name).dwCurrentState; }

std::string dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

const std::vector<Installed> SERVICES = {
    {L"BootDriver", SERVICE_KERNEL_DRIVER, SERVICE_BOOT_START},
    {L"DemandDriver", SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START},
    {L"automatic", SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START},
    {L"demand", SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START},
};

TEST(ServiceAutoStart, TheDaemonStartsAutomaticServicesAndDrivers) {
    TestMachine machine;
    install(machine, SERVICES);
    machine.killDaemon();
    EXPECT_EQ(stateOf(L"BootDriver"), SERVICE_RUNNING) << "a new daemon serves with its drivers running";
    EXPECT_TRUE(waitUntil([] { return stateOf(L"automatic") == SERVICE_RUNNING; },
                          [] { return "the service's state is " + std::to_string(stateOf(L"automatic")); }));
    EXPECT_EQ(testServiceLog(machine, "automatic").at(1), "service|automatic");
    EXPECT_EQ(stateOf(L"DemandDriver"), SERVICE_STOPPED);
    EXPECT_EQ(stateOf(L"demand"), SERVICE_STOPPED);
    EXPECT_TRUE(testServiceLog(machine, "demand").empty());
}

// An automatic service as the next daemon finds it, and how its start ends.
struct AutomaticStart {
    std::wstring name;
    DWORD type;
    std::wstring mode;  // the test service's behaviour; empty: its program is missing
    std::wstring dependency;
    DWORD endState;
    DWORD exitCode;
};

// Started in turn, in the order of their names: the first never connects and holds the others
// back until the test ends it, so every one of them is still to come when the first client asks.
// A driver that needs a service's process starts with the services.
const std::wstring BLOCKING = L"AutoBlocking";
const AutomaticStart AUTOMATIC[] = {
    {BLOCKING, SERVICE_WIN32_OWN_PROCESS, L"idle", L"", SERVICE_STOPPED, ERROR_PROCESS_ABORTED},
    {L"AutoDependent", SERVICE_WIN32_OWN_PROCESS, L"normal", L"AutoMissing", SERVICE_STOPPED,
     ERROR_SERVICE_DEPENDENCY_FAIL},
    {L"AutoDriver", SERVICE_KERNEL_DRIVER, L"", L"AutoNormal", SERVICE_RUNNING, ERROR_SUCCESS},
    {L"AutoEnding", SERVICE_WIN32_OWN_PROCESS, L"exit", L"", SERVICE_STOPPED, ERROR_PROCESS_ABORTED},
    {L"AutoMissing", SERVICE_WIN32_OWN_PROCESS, L"", L"", SERVICE_STOPPED, ERROR_FILE_NOT_FOUND},
    {L"AutoNormal", SERVICE_WIN32_OWN_PROCESS, L"normal", L"", SERVICE_RUNNING, ERROR_SUCCESS},
};

std::string describe(const std::wstring& name, const SERVICE_STATUS_PROCESS& status) {
    std::ostringstream text;
    text << wideToUtf8(name) << ": state " << status.dwCurrentState << ", exit code " << status.dwWin32ExitCode
         << ", pid " << status.dwProcessId;
    return text.str();
}

TEST(ServiceAutoStart, AutomaticServicesShowStartPendingFromTheDaemonsStartUntilTheirStartEnds) {
    TestMachine machine;
    for (const AutomaticStart& service : AUTOMATIC) {
        const std::wstring program = service.type == SERVICE_KERNEL_DRIVER
                                         ? L"System32\\Drivers\\" + service.name + L".sys"
                                     : service.mode.empty() ? L"C:\\Services\\none.exe"
                                                            : installTestService(machine, wideToUtf8(service.name));
        create(service.name, service.type, SERVICE_AUTO_START, quotedImagePath(program, service.mode),
               service.dependency);
    }
    // A driver needs no process: its start, here one that fails, is over before the daemon serves.
    create(L"LostDriver", SERVICE_KERNEL_DRIVER, SERVICE_BOOT_START, L"System32\\Drivers\\LostDriver.sys",
           L"NoSuchDriver");
    // Only the test ends the blocking service's wait for its dispatcher.
    ASSERT_EQ(registrytest::write(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control", L"ServicesPipeTimeout",
                                  REG_DWORD, dword(600000)),
              0);
    machine.killDaemon();

    // The first client of the new daemon: no automatic service shows stopped, as none has been
    // started since the daemon began (1077), while its start is still to come.
    for (const AutomaticStart& service : AUTOMATIC) {
        const SERVICE_STATUS_PROCESS status = statusOf(service.name);
        EXPECT_EQ(status.dwCurrentState, SERVICE_START_PENDING) << describe(service.name, status);
        EXPECT_EQ(status.dwWin32ExitCode, ERROR_SUCCESS) << describe(service.name, status);
    }
    const SERVICE_STATUS_PROCESS lost = statusOf(L"LostDriver");
    EXPECT_EQ(lost.dwCurrentState, SERVICE_STOPPED) << describe(L"LostDriver", lost);
    EXPECT_EQ(lost.dwWin32ExitCode, ERROR_SERVICE_DEPENDENCY_DELETED) << describe(L"LostDriver", lost);
    // A client's start of one that is starting is answered as Windows answers it; the automatic
    // start is the one that comes.
    {
        os::UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        os::UniqueServiceHandle normal(OpenServiceW(manager.get(), L"AutoNormal", SERVICE_START));
        const wchar_t* arguments[] = {L"from-a-client"};
        EXPECT_EQ(resultOf(StartServiceW(normal.get(), 1, arguments)), ERROR_SERVICE_ALREADY_RUNNING);
    }

    SERVICE_STATUS_PROCESS blocking{};
    ASSERT_TRUE(waitUntil([&] { return (blocking = statusOf(BLOCKING)).dwProcessId != 0; },
                          [&] { return describe(BLOCKING, blocking); }));
    ASSERT_EQ(::kill(static_cast<pid_t>(blocking.dwProcessId), SIGKILL), 0);

    for (const AutomaticStart& service : AUTOMATIC) {
        SERVICE_STATUS_PROCESS status{};
        ASSERT_TRUE(waitUntil([&] { return (status = statusOf(service.name)).dwCurrentState != SERVICE_START_PENDING; },
                              [&] { return describe(service.name, status); }));
        EXPECT_EQ(status.dwCurrentState, service.endState) << describe(service.name, status);
        EXPECT_EQ(status.dwWin32ExitCode, service.exitCode) << describe(service.name, status);
    }
    EXPECT_EQ(testServiceLog(machine, "AutoNormal").at(1), "service|AutoNormal");
    EXPECT_TRUE(testServiceLog(machine, "AutoDependent").empty()) << "its dependency failed, so it never ran";
}

TEST(ServiceAutoStart, MachineConfigurationCanKeepThemStopped) {
    MachineKind kind = TestMachine::windowsXp();
    kind.autoStartServices = false;
    TestMachine machine(kind);
    install(machine, SERVICES);
    machine.killDaemon();
    EXPECT_EQ(stateOf(L"BootDriver"), SERVICE_STOPPED);
    EXPECT_EQ(stateOf(L"automatic"), SERVICE_STOPPED);
}

TEST(ServiceAutoStart, ADeletionLeftPendingFinishesWhenTheDaemonStarts) {
    MachineKind kind = TestMachine::windowsXp();
    kind.autoStartServices = false;
    TestMachine machine(kind);
    install(machine, {{L"Kept", SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START},
                      {L"Pending", SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START}});
    os::UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    os::UniqueServiceHandle pending(OpenServiceW(manager.get(), L"Pending", SERVICE_ALL_ACCESS));
    ASSERT_TRUE(DeleteService(pending.get()));
    machine.killDaemon();
    EXPECT_EQ(stateOf(L"Kept"), SERVICE_STOPPED) << "its record was read back";
    os::UniqueServiceHandle newManager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    EXPECT_EQ(OpenServiceW(newManager.get(), L"Pending", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    os::UniqueRegistryKey key;
    EXPECT_EQ(registrytest::open(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Pending", key),
              ERROR_FILE_NOT_FOUND);
}

}  // namespace
