// Access to the service control manager follows the caller's account: users may connect, query and
// interrogate; creating, starting, stopping, configuring and deleting need an administrator. The
// user here is a child process under another uid.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "os/Errors.h"
#include "os/Registry.h"
#include "os/Services.h"
#include "support/ServiceTesting.h"

namespace {

using namespace os;
using namespace testsupport;

// The service that runGuardedService creates and that every per-service action in the child opens
// by name, so both sides must use this one constant.
const wchar_t* const SERVICE = L"Guarded";
// Exit statuses of a child whose open of the service failed (a status holds 8 bits, no error code).
constexpr DWORD OPEN_REFUSED = 105;
// withHandle gives OPEN_REFUSED for ERROR_ACCESS_DENIED and this value for any other failed open,
// so a child that cannot find the service is never counted as refused.
constexpr DWORD OPEN_FAILED = 106;
// Exit status of a child whose query succeeded but told another state than running.
constexpr DWORD WRONG_STATE = 107;

// Returns 0 when the manager opens with `access`, and otherwise the error. The child's exit status
// is then the error code itself, which is what the expected table in the first test compares
// against.
DWORD openManager(DWORD access) {
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, access));
    // GetLastError is read straight after the failed open, before any other call can overwrite it.
    return manager.valid() ? 0 : GetLastError();
}

// Connects with SC_MANAGER_CONNECT only, so any refusal comes from the service's own check of
// `access` and not from the manager.
DWORD openService(DWORD access) {
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    ServiceHandle service(OpenServiceW(manager.get(), SERVICE, access));
    return service.valid() ? 0 : GetLastError();
}

// Runs `action` on the service opened with `access` (by default the rights a user may have).
DWORD withHandle(const std::function<BOOL(SC_HANDLE)>& action,
                 DWORD access = GENERIC_READ | SERVICE_USER_DEFINED_CONTROL) {
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    ServiceHandle service(OpenServiceW(manager.get(), SERVICE, access));
    // Keeps a refused open apart from a refused action. For example, "open to stop, and stop" asks
    // for SERVICE_STOP, which a user is denied when opening, so its child ends with OPEN_REFUSED
    // and not with the stop's error.
    if (!service.valid()) return GetLastError() == ERROR_ACCESS_DENIED ? OPEN_REFUSED : OPEN_FAILED;
    // resultOf turns the action's BOOL into 0 on success or an error code on failure, which
    // becomes the child's exit status.
    return resultOf(action(service.get()));
}

// Shared by both stop actions. ControlService needs a status buffer even though its contents are
// never read.
BOOL stop(SC_HANDLE service) {
    SERVICE_STATUS status{};
    return ControlService(service, SERVICE_CONTROL_STOP, &status);
}

// Keyed by the text passed as the child's only argument. Each entry returns the child's exit
// status, and map::at throws on a key that is not listed.
const std::map<std::string, std::function<DWORD()>> ACTIONS = {
    {"open manager for everything", [] { return openManager(SC_MANAGER_ALL_ACCESS); }},
    {"open manager to enumerate", [] { return openManager(SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE); }},
    {"create through a connection",
     [] {
         // Only connect rights are asked for here, so the open succeeds and the expected refusal
         // comes from CreateServiceW itself.
         ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
         ServiceHandle created(CreateServiceW(manager.get(), L"Mine", nullptr, SERVICE_ALL_ACCESS,
                                              SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                              L"x.exe", nullptr, nullptr, nullptr, nullptr, nullptr));
         return created.valid() ? 0 : GetLastError();
     }},
    {"open service for everything", [] { return openService(SERVICE_ALL_ACCESS); }},
    {"open service to query, start and stop", [] { return openService(0x34); }},
    {"open service to query", [] { return openService(SERVICE_QUERY_STATUS); }},
    {"query",
     [] {
         // Starts at 0 so that a failed query is never taken for SERVICE_RUNNING.
         DWORD state = 0;
         DWORD result = withHandle([&state](SC_HANDLE service) {
             SERVICE_STATUS status{};
             BOOL queried = QueryServiceStatus(service, &status);
             // Read whether or not the query succeeded; on failure the zero-initialised status
             // leaves `state` at 0.
             state = status.dwCurrentState;
             return queried;
         });
         // A successful query of the running service gives 0, a successful query that reports any
         // other state gives WRONG_STATE (107), and a failed open or query passes its own status
         // through unchanged.
         return result == 0 && state != SERVICE_RUNNING ? WRONG_STATE : result;
     }},
    {"interrogate",
     [] {
         // GENERIC_READ on a service includes SERVICE_INTERROGATE, so the default access of
         // withHandle is enough for this control.
         return withHandle([](SC_HANDLE service) {
             SERVICE_STATUS status{};
             return ControlService(service, SERVICE_CONTROL_INTERROGATE, &status);
         });
     }},
    {"start", [] { return withHandle([](SC_HANDLE service) { return StartServiceW(service, 0, nullptr); }); }},
    {"stop", [] { return withHandle(stop); }},
    {"open to stop, and stop", [] { return withHandle(stop, SERVICE_STOP); }},
    {"delete", [] { return withHandle([](SC_HANDLE service) { return DeleteService(service); }); }},
    {"describe",
     [] {
         return withHandle([](SC_HANDLE service) {
             // A writable array, because SERVICE_DESCRIPTIONW holds a non-const string pointer.
             wchar_t text[] = L"mine now";
             SERVICE_DESCRIPTIONW description{text};
             return ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description);
         });
     }},
};

// The child entry point. Its first argument selects the action, and the action's DWORD becomes the
// process exit status.
KWZ_CHILD_MAIN(ServiceAction) { return static_cast<int>(ACTIONS.at(arguments.at(0))()); }

// Runs in the test's own process with full manager rights. It fills `service` so the caller can
// keep querying the same handle after the children have run.
void runGuardedService(const TestMachine& machine, ServiceHandle& service) {
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    service.reset(CreateServiceW(manager.get(), SERVICE, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                 quotedImagePath(installTestService(machine, "guarded"), L"normal").c_str(), nullptr,
                                 nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(service.valid()) << GetLastError();
    ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
    // Waiting for SERVICE_RUNNING matters because the "query" action treats any other state as
    // WRONG_STATE.
    ASSERT_TRUE(waitForServiceState(service.get(), SERVICE_RUNNING));
}

TEST(ServiceAccess, AUserMayQueryButNotChangeServices) {
    TestMachine machine;
    ServiceHandle service;
    runGuardedService(machine, service);
    const std::pair<std::string, int> expected[] = {
        {"open manager for everything", 5},
        {"open manager to enumerate", 0},
        {"create through a connection", 5},
        {"open service for everything", 5},
        {"open service to query, start and stop", 5},
        {"open service to query", 0},
        {"query", 0},
        {"interrogate", 0},
        {"start", 5},
        {"stop", 5},
        {"open to stop, and stop", OPEN_REFUSED},
        {"delete", 5},
        {"describe", 5},
    };
    // Each action runs in its own child under NOBODY_UID. Because every action that could change
    // the service is refused, later actions still find it running.
    for (const auto& [action, status] : expected)
        EXPECT_EQ(machine.runChild("ServiceAction", {action}, NOBODY_UID), status) << action;
    EXPECT_EQ(serviceStatus(service.get()).dwCurrentState, SERVICE_RUNNING) << "the refusals changed nothing";
    // The last logged line is the interrogation, which shows that no start or stop control reached
    // the service.
    EXPECT_EQ(testServiceLog(machine, "guarded").back(), "control|4") << "only the interrogation arrived";
}

TEST(ServiceAccess, AUserListedAsAdministratorMayChangeServices) {
    MachineKind kind = TestMachine::windowsXp();
    // With account "65534" listed among the machine kind's administrators, the child actions that
    // were refused in the first test are expected to succeed here.
    kind.administrators = {"65534"};
    TestMachine machine(kind);
    ServiceHandle service;
    runGuardedService(machine, service);
    for (const char* action : {"open manager for everything", "open service for everything", "open to stop, and stop"})
        EXPECT_EQ(machine.runChild("ServiceAction", {action}, NOBODY_UID), 0) << action;
    EXPECT_TRUE(waitForServiceState(service.get(), SERVICE_STOPPED));
}

}  // namespace
