#include "support/InstalledAgent.h"

#include <fstream>
#include <stdexcept>

#include "agent/AgentService.h"
#include "os/Errors.h"
#include "os/Services.h"
#include "os/Text.h"
#include "support/ServiceTesting.h"
#include "support/ShutdownDigestSetting.h"
#include "support/WaitUntil.h"

namespace testsupport {

namespace {

os::UniqueServiceHandle openService(const std::wstring& name, os::DWORD access) {
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_CONNECT));
    // If the manager cannot be opened, the result is a null service handle, which callers treat as
    // failure.
    return os::UniqueServiceHandle(manager ? os::OpenServiceW(manager.get(), name.c_str(), access) : nullptr);
}

}  // namespace

InstalledAgent::InstalledAgent(const TestMachine& machine, const std::string& program, const std::string& serviceName,
                               const std::vector<nlohmann::json>& requests)
    : machine_(machine), program_(program), serviceName_(os::utf8ToWide(serviceName)) {
    // The script stream stays open until the constructor returns. Closing it then flushes the
    // script before any start() can read it.
    std::ofstream script(machine.hostPath(agent::SERVICE_REQUESTS_FILE));
    for (const nlohmann::json& request : requests) script << request.dump() << '\n';

    const std::wstring imagePath = quotedImagePath(installServiceProgram(machine, serviceName, program), serviceName_);
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    os::UniqueServiceHandle service(os::CreateServiceW(manager.get(), serviceName_.c_str(), serviceName_.c_str(),
                                                       os::SERVICE_ALL_ACCESS, os::SERVICE_WIN32_OWN_PROCESS,
                                                       os::SERVICE_DEMAND_START, os::SERVICE_ERROR_NORMAL,
                                                       imagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    // GetLastError is read right after the failed call, before any other call can overwrite it.
    if (!service)
        throw std::runtime_error("cannot create the service " + serviceName + ": error " +
                                 std::to_string(os::GetLastError()));
    // The setup stores the tray's shutdown authorisation beside the password it gives the agent.
    for (const nlohmann::json& request : requests)
        if (request.value("op", "") == "set-shutdown-password")
            storeShutdownDigest(request.value("password", ""), serviceName_);
}

bool InstalledAgent::start() const {
    os::UniqueServiceHandle service = openService(serviceName_, os::SERVICE_START | os::SERVICE_QUERY_STATUS);
    // Each step runs only if the previous one succeeded. The AssertionResult of the wait converts
    // to bool.
    return service && os::StartServiceW(service.get(), 0, nullptr) && waitForState(os::SERVICE_RUNNING);
}

bool InstalledAgent::stop() const {
    os::UniqueServiceHandle service = openService(serviceName_, os::SERVICE_STOP);
    os::SERVICE_STATUS status{};
    // Success means the manager accepted the control, not that the service has already stopped.
    return service && os::ControlService(service.get(), os::SERVICE_CONTROL_STOP, &status);
}

os::DWORD InstalledAgent::state() const {
    os::UniqueServiceHandle service = openService(serviceName_, os::SERVICE_QUERY_STATUS);
    os::SERVICE_STATUS status{};
    // Service states start at 1 (SERVICE_STOPPED), so 0 cannot be confused with a real state.
    return service && os::QueryServiceStatus(service.get(), &status) ? status.dwCurrentState : 0;
}

::testing::AssertionResult InstalledAgent::waitForState(os::DWORD wanted) const {
    return waitUntil([&] { return state() == wanted; }, [&] {
        // The message reads the state again, so it shows the state at the moment the message is
        // built.
        return "state " + std::to_string(wanted) + " awaited; the agent's service is in " + std::to_string(state());
    });
}

ProgramRun InstalledAgent::request(const nlohmann::json& line, std::optional<uid_t> user) const {
    const std::vector<std::string> command = {program_, "--request", line.dump()};
    // With `user`, the command goes through setpriv, which needs the test to run as root.
    return runProgram(user ? commandAsUser(*user, command) : command);
}

std::vector<nlohmann::json> InstalledAgent::waitForReports(const std::string& event, std::size_t count) const {
    std::vector<nlohmann::json> found;
    waitUntil([&] {
        // Each look starts empty and rereads the whole file, so found holds every matching report
        // so far. When the wait gives up, found holds the last look's result.
        found.clear();
        std::ifstream file(machine_.hostPath(agent::SERVICE_REPORTS_FILE));
        for (std::string line; std::getline(file, line);) {
            // A line still being written is not yet JSON; it is taken at the next look.
            nlohmann::json report = nlohmann::json::parse(line, nullptr, false);
            if (!report.is_discarded() && report.value("event", "") == event) found.push_back(std::move(report));
        }
        // More than `count` matching reports also ends the wait, and all of them are returned.
        return found.size() >= count;
    });
    return found;
}

}  // namespace testsupport
