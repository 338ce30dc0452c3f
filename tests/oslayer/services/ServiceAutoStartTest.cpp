// When the daemon starts, as when Windows boots, drivers of boot, system and automatic start run
// and services of automatic start are started; machine.conf can say no for tests. Records and
// pending deletions survive the daemon.
#include <gtest/gtest.h>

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

// Creates the services; the test service program runs the own-process ones.
void install(const TestMachine& machine, const std::vector<Installed>& services) {
    os::UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    for (const Installed& service : services) {
        std::wstring imagePath = service.type == SERVICE_WIN32_OWN_PROCESS
                                     ? quotedImagePath(installTestService(machine, wideToUtf8(service.name)))
                                     : L"System32\\Drivers\\" + service.name + L".sys";
        os::UniqueServiceHandle created(CreateServiceW(manager.get(), service.name.c_str(), nullptr, SERVICE_ALL_ACCESS,
                                                       service.type, service.startType, SERVICE_ERROR_NORMAL,
                                                       imagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(created) << wideToUtf8(service.name) << ": " << GetLastError();
    }
}

DWORD stateOf(const std::wstring& name) {
    os::UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    os::UniqueServiceHandle service(OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_STATUS));
    return service ? serviceStatus(service.get()).dwCurrentState : 0;
}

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
