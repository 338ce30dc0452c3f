#pragma once
// Reads the state of the agent service from the service control manager. The service is opened
// with the rights to query, start and stop it when the caller has them, and with the right to
// query alone otherwise, so that any user can learn the agent's state.
//
// Failures are reported as false and, when the caller passes a text, described in it:
//   "Failed to open Service Control Manager. " / "Failed to find '<name>' service. " /
//   "Failed to determine '<name>' service status. ", each followed by vq::formatLastError().
// Nothing here throws.
#include <string>

#include "os/Services.h"
#include "os/Types.h"

namespace vq {

class AgentServiceStatus {
public:
    AgentServiceStatus() = default;
    AgentServiceStatus(const AgentServiceStatus&) = delete;
    AgentServiceStatus& operator=(const AgentServiceStatus&) = delete;

    // True when the agent service is open for at least querying. The manager handle stays with
    // the object even when the service cannot be opened.
    bool open(std::wstring* errorText = nullptr);
    // The service's current state (os::SERVICE_STOPPED ... os::SERVICE_PAUSED). A failed query
    // leaves the service open for the next one.
    bool queryState(os::DWORD& state, std::wstring* errorText = nullptr) const;

    // Whether the service was opened with the rights to query, start and stop it.
    bool hasControlAccess() const { return hasControlAccess_; }
    // Whether the process belonged to the Administrators group when it opened the service.
    bool isAdministrator() const { return isAdministrator_; }

private:
    bool hasControlAccess_ = false;
    bool isAdministrator_ = false;
    os::UniqueServiceHandle manager_;
    os::UniqueServiceHandle service_;
};

// The state of an open service as the manager reports it; on failure nothing is stored and the
// text, when wanted, says which service could not be queried.
bool queryServiceCurrentState(os::SC_HANDLE service, os::DWORD& state, std::wstring* errorText = nullptr);

// Whether the process's account is in the machine's Administrators group.
bool isAdministratorsMember();

}  // namespace vq
