// A deleted service stays, marked for deletion, until it has stopped and its last handle, of any
// process, is closed; then its registry key goes with everything below it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "os/Errors.h"
#include "os/Services.h"
#include "oslayer/RegistryTestSupport.h"
#include "support/ServiceTesting.h"
#include "support/WaitUntil.h"

namespace {

using namespace os;
using namespace testsupport;

// The registry key of the "Doomed" service. keyExists probes it to tell whether a deletion has
// completed.
const std::wstring KEY = L"SYSTEM\\CurrentControlSet\\Services\\Doomed";

// Members are built in declaration order, so `machine` is constructed before `manager` opens the
// service manager, even though the initialiser list names only `manager`.
class ServiceDeletion : public ::testing::Test {
protected:
    ServiceDeletion() : manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {}

    // The caller owns the returned handle. EXPECT is used instead of ASSERT so that a failed
    // creation still returns, here as nullptr.
    SC_HANDLE createDoomed(const std::wstring& imagePath) {
        SC_HANDLE handle = CreateServiceW(manager.get(), L"Doomed", nullptr, SERVICE_ALL_ACCESS,
                                          SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                          imagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(handle, nullptr) << GetLastError();
        return handle;
    }
    // Opened in lowercase, so every reopen also checks that lookup ignores case.
    SC_HANDLE open() { return OpenServiceW(manager.get(), L"doomed", SERVICE_ALL_ACCESS); }
    // The probe's handle lives only inside this call, so probing never itself keeps a marked
    // service in existence.
    DWORD openError() {
        os::UniqueServiceHandle handle(open());
        return handle ? 0 : GetLastError();
    }
    bool keyExists() {
        os::UniqueRegistryKey key;
        return registrytest::open(HKEY_LOCAL_MACHINE, KEY, key) == 0;
    }

    TestMachine machine;
    os::UniqueServiceHandle manager;
};

TEST_F(ServiceDeletion, AMarkedServiceRefusesChangesUntilItsLastHandleCloses) {
    os::UniqueServiceHandle first(createDoomed(L"x.exe"));
    os::UniqueRegistryKey parameters;
    ASSERT_EQ(registrytest::create(HKEY_LOCAL_MACHINE, KEY + L"\\Parameters", parameters), 0);
    ASSERT_EQ(registrytest::set(parameters.get(), L"NamePrefix", REG_SZ, registrytest::sz(L"KWZ")), 0);
    os::UniqueServiceHandle second(open());
    ASSERT_TRUE(second);

    ASSERT_TRUE(DeleteService(first.get())) << GetLastError();
    // A second delete through another handle to the same marked service is refused, just like the
    // start and the change of description that follow.
    EXPECT_EQ(resultOf(DeleteService(second.get())), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_EQ(resultOf(StartServiceW(second.get(), 0, nullptr)), ERROR_SERVICE_MARKED_FOR_DELETE);
    wchar_t text[] = L"late";
    SERVICE_DESCRIPTIONW description{text};
    EXPECT_EQ(resultOf(ChangeServiceConfig2W(second.get(), SERVICE_CONFIG_DESCRIPTION, &description)),
              ERROR_SERVICE_MARKED_FOR_DELETE);
    // A differently cased name is still the marked service, so creating it fails until the
    // deletion completes.
    EXPECT_EQ(CreateServiceW(manager.get(), L"DOOMED", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                             SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"y.exe", nullptr, nullptr, nullptr, nullptr,
                             nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_EQ(openError(), 0) << "a marked service may still be opened";
    // The service was never started, so only the open handles keep it from being removed.
    EXPECT_EQ(serviceStatus(second.get()).dwCurrentState, SERVICE_STOPPED);

    first.reset();
    EXPECT_TRUE(keyExists()) << "one handle is still open";
    second.reset();
    // Closing `second`, the last handle, finishes the deletion, so the service can no longer be
    // opened.
    EXPECT_EQ(openError(), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_FALSE(keyExists()) << "the key went with its Parameters";
    os::UniqueServiceHandle again(createDoomed(L"z.exe"));
    EXPECT_TRUE(again) << "the name is free again";
}

TEST_F(ServiceDeletion, ARunningServiceGoesOnceItHasStopped) {
    os::UniqueServiceHandle service(createDoomed(quotedImagePath(installTestService(machine, "doomed"), L"normal")));
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr));
    ASSERT_TRUE(waitForServiceState(service.get(), SERVICE_RUNNING));
    ASSERT_TRUE(DeleteService(service.get()));
    // The service is still running, so closing its last handle does not remove it.
    service.reset();
    os::UniqueServiceHandle reopened(open());
    ASSERT_TRUE(reopened) << "still running: " << GetLastError();
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(reopened.get(), SERVICE_CONTROL_STOP, &status)) << "a marked service can be stopped";
    ASSERT_TRUE(waitForServiceState(reopened.get(), SERVICE_STOPPED));
    reopened.reset();
    EXPECT_EQ(openError(), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_FALSE(keyExists());
}

// The child writes a value under this key once its handle is open, and the parent waits for that
// value before it deletes the service.
const std::wstring HOLDER_KEY = L"SOFTWARE\\KWZTest";

// Opens the service, says so in the registry, and holds its handle until killed.
KWZ_CHILD_MAIN(HoldServiceHandle) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    // Query-status rights are enough for a handle to keep a marked service in existence.
    SC_HANDLE service = OpenServiceW(manager, L"Doomed", SERVICE_QUERY_STATUS);
    if (service == nullptr) return 1;
    // The exit statuses 1 and 2 tell a failed open apart from a failed registry write.
    if (registrytest::write(HKEY_LOCAL_MACHINE, HOLDER_KEY, L"Holding", REG_SZ, registrytest::sz(L"yes")) != 0) return 2;
    // Sleeps so that the handle stays open until the test kills the process.
    std::this_thread::sleep_for(std::chrono::hours(1));
    return 0;
}

TEST_F(ServiceDeletion, AProcessThatEndsClosesItsHandles) {
    os::UniqueServiceHandle service(createDoomed(L"x.exe"));
    // startChild returns while the child is still running, so the test polls the registry instead
    // of waiting for an exit status.
    ChildProcess& holder = machine.startChild("HoldServiceHandle");
    ASSERT_TRUE(waitUntil([&] { return registrytest::read(HKEY_LOCAL_MACHINE, HOLDER_KEY, L"Holding").first == 0; },
                          [&] { return "reading the holder's value gives " +
                                       std::to_string(registrytest::read(HKEY_LOCAL_MACHINE, HOLDER_KEY, L"Holding").first); }));
    ASSERT_TRUE(DeleteService(service.get()));
    service.reset();
    EXPECT_EQ(openError(), 0) << "the holder's handle keeps it";
    // The child is killed without closing its handles. The deletion completes only once its ending
    // is noticed, so the check below polls for it.
    holder.kill();
    EXPECT_TRUE(waitUntil([&] { return openError() == ERROR_SERVICE_DOES_NOT_EXIST; },
                          [&] { return "opening the service gives " + std::to_string(openError()); }));
    EXPECT_FALSE(keyExists());
}

}  // namespace
