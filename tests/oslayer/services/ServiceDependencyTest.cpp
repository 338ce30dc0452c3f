// Drivers hold a state only; services start after what they depend on, and a service others
// depend on stops only once they have.
#include <gtest/gtest.h>

#include "os/Errors.h"
#include "os/Services.h"
#include "os/Text.h"
#include "support/ServiceTesting.h"

namespace {

using namespace os;
using namespace testsupport;

// Each test gets its own TestMachine and a manager handle with full access. The helpers below
// create demand-start services in that machine and return raw handles, which the tests wrap in
// ServiceHandle.
class ServiceDependencies : public ::testing::Test {
protected:
    ServiceDependencies() : manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {}

    // `dependencies` is a list of names, each ending in a null, with one more null at the end. A
    // nullptr means the service depends on nothing.
    SC_HANDLE create(const std::wstring& name, DWORD type, const std::wstring& imagePath,
                     const wchar_t* dependencies = nullptr) {
        SC_HANDLE handle = CreateServiceW(manager.get(), name.c_str(), nullptr, SERVICE_ALL_ACCESS, type,
                                          SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, imagePath.c_str(), nullptr,
                                          nullptr, dependencies, nullptr, nullptr);
        // The check is EXPECT and not ASSERT because gtest's fatal assertions only work in
        // functions returning void. On failure the test goes on with a null handle.
        EXPECT_NE(handle, nullptr) << os::wideToUtf8(name) << ": " << GetLastError();
        return handle;
    }
    SC_HANDLE driver(const std::wstring& name, const wchar_t* dependencies = nullptr) {
        // The image path is relative: the name "KWZTPNShim" gives
        // "System32\Drivers\KWZTPNShim.sys". Nothing installs that file, yet the tests start such
        // drivers.
        return create(name, SERVICE_KERNEL_DRIVER, L"System32\\Drivers\\" + name + L".sys", dependencies);
    }
    SC_HANDLE service(const std::string& name, const wchar_t* dependencies = nullptr) {
        // The test service program is installed under `name` and run in its "normal" mode. Its
        // quoted path, followed by the mode, becomes the ImagePath.
        return create(utf8ToWide(name), SERVICE_WIN32_OWN_PROCESS,
                      quotedImagePath(installTestService(machine, name), L"normal"), dependencies);
    }
    // Returns 0 on success, or the error that resultOf takes from the failed call. The status
    // ControlService fills in is dropped.
    DWORD stop(SC_HANDLE handle) {
        SERVICE_STATUS status{};
        return resultOf(ControlService(handle, SERVICE_CONTROL_STOP, &status));
    }

    // Members are built in declaration order, so the machine exists before the constructor opens
    // the manager in it. They are destroyed in reverse, so the manager handle closes before the
    // machine goes.
    TestMachine machine;
    ServiceHandle manager;
};

TEST_F(ServiceDependencies, ADriverRunsAtOnceAndStopsAtOnce) {
    ServiceHandle shim(driver(L"KWZTPNShim"));
    // Nothing waits here: a driver is expected to be running as soon as StartServiceW returns.
    ASSERT_TRUE(StartServiceW(shim.get(), 0, nullptr)) << GetLastError();
    SERVICE_STATUS_PROCESS status = serviceStatus(shim.get());
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(status.dwServiceType, SERVICE_KERNEL_DRIVER);
    // A driver has no process of its own, so its process id stays 0.
    EXPECT_EQ(status.dwProcessId, 0u);
    SERVICE_STATUS paused{};
    // A driver accepts no pause, so the control is refused before any handler could see it.
    EXPECT_FALSE(ControlService(shim.get(), SERVICE_CONTROL_PAUSE, &paused));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
    EXPECT_EQ(stop(shim.get()), 0);
    EXPECT_EQ(serviceStatus(shim.get()).dwCurrentState, SERVICE_STOPPED);
}

TEST_F(ServiceDependencies, StartingAServiceStartsItsDependencyChainFirst) {
    ServiceHandle shim(driver(L"KWZTPNShim"));
    // The literal's own "\0" ends the one name, and the string's implicit terminator supplies the
    // final null the list needs.
    ServiceHandle filter(driver(L"KWZTPNFilter", L"KWZTPNShim\0"));
    ServiceHandle agent(service("agent", L"KWZTPNFilter\0"));
    ASSERT_TRUE(StartServiceW(agent.get(), 0, nullptr)) << GetLastError();
    // The two drivers must already be running when the agent's start returns. The agent's own
    // process may still be starting, hence the wait that follows.
    EXPECT_EQ(serviceStatus(shim.get()).dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(serviceStatus(filter.get()).dwCurrentState, SERVICE_RUNNING);
    ASSERT_TRUE(waitForServiceState(agent.get(), SERVICE_RUNNING));

    // A service that others depend on refuses to stop while any of them runs. The stops must
    // therefore go agent, then filter, then shim.
    EXPECT_EQ(stop(shim.get()), ERROR_DEPENDENT_SERVICES_RUNNING);
    EXPECT_EQ(stop(filter.get()), ERROR_DEPENDENT_SERVICES_RUNNING);
    ASSERT_EQ(stop(agent.get()), 0);
    // The agent's stop only asks its process to end. Its dependency refuses to stop until the
    // agent really reports stopped.
    ASSERT_TRUE(waitForServiceState(agent.get(), SERVICE_STOPPED));
    EXPECT_EQ(stop(filter.get()), 0);
    EXPECT_EQ(stop(shim.get()), 0);
}

TEST_F(ServiceDependencies, AServiceWaitsForAServiceItDependsOnToRun) {
    ServiceHandle base(service("base"));
    ServiceHandle top(service("top", L"base\0"));
    ASSERT_TRUE(StartServiceW(top.get(), 0, nullptr)) << GetLastError();
    // The dependency is started first, and it is already running by the time StartServiceW for top
    // returns.
    EXPECT_EQ(serviceStatus(base.get()).dwCurrentState, SERVICE_RUNNING) << "it was running before top started";
    EXPECT_TRUE(waitForServiceState(top.get(), SERVICE_RUNNING));
    // Entry 0 of the log is the program's "main|..." line. Entry 1 is ServiceMain's, which here
    // holds only the service's name.
    EXPECT_EQ(testServiceLog(machine, "base").at(1), "service|base") << "a dependency gets no arguments";
}

TEST_F(ServiceDependencies, AMissingOrFailingDependencyStopsTheStart) {
    // "Nowhere" was never created, and a missing dependency counts as deleted.
    ServiceHandle orphan(service("orphan", L"Nowhere\0"));
    EXPECT_EQ(resultOf(StartServiceW(orphan.get(), 0, nullptr)), ERROR_SERVICE_DEPENDENCY_DELETED);

    // This image path names a program that is never installed. Starting `broken` fails, so
    // `dependent` is refused with DEPENDENCY_FAIL before its own process is launched.
    ServiceHandle broken(create(L"broken", SERVICE_WIN32_OWN_PROCESS, L"\"C:\\Services\\none.exe\""));
    ServiceHandle dependent(service("dependent", L"broken\0"));
    EXPECT_EQ(resultOf(StartServiceW(dependent.get(), 0, nullptr)), ERROR_SERVICE_DEPENDENCY_FAIL);
    EXPECT_EQ(serviceStatus(dependent.get()).dwCurrentState, SERVICE_STOPPED);
    EXPECT_TRUE(testServiceLog(machine, "dependent").empty()) << "its program never ran";

    ServiceHandle doomed(driver(L"Doomed"));
    ServiceHandle afterDoomed(driver(L"AfterDoomed", L"Doomed\0"));
    // The `doomed` handle is still open, so DeleteService only marks the service for deletion and
    // the record stays.
    ASSERT_TRUE(DeleteService(doomed.get()));
    EXPECT_EQ(resultOf(StartServiceW(afterDoomed.get(), 0, nullptr)), ERROR_SERVICE_DEPENDENCY_DELETED)
        << "a dependency marked for deletion counts as missing";
}

TEST_F(ServiceDependencies, DependenciesThatLeadBackAreRefused) {
    // First depends on Second before Second exists; the cycle is only refused when Second is
    // created.
    ServiceHandle first(driver(L"First", L"Second\0"));
    SC_HANDLE second = CreateServiceW(manager.get(), L"Second", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                      SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"x.sys", nullptr, nullptr,
                                      L"First\0", nullptr, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CIRCULAR_DEPENDENCY);
    // The self-reference is caught although "ITSELF" differs from "Itself" in case, so names are
    // compared without regard to case.
    SC_HANDLE itself = CreateServiceW(manager.get(), L"Itself", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                      SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"x.sys", nullptr, nullptr,
                                      L"ITSELF\0", nullptr, nullptr);
    EXPECT_EQ(itself, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CIRCULAR_DEPENDENCY);
}

}  // namespace
