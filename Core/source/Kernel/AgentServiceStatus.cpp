/*
 * Opens the agent's service through the Service Control Manager and reads its current state. It
 * asks first for query, start and stop rights and falls back to query rights alone. A failure can
 * be described in an optional caller text that names the service and ends with the system's error
 * text. queryState reads through the handle that a successful open keeps, so open has to succeed
 * first.
 */
#include "Kernel/AgentServiceStatus.h"

#include "os/Accounts.h"
#include "os/Errors.h"
#include "os/System.h"
#include "platform/ProductIdentity.h"
#include "utility/ErrorText.h"

namespace vq {

namespace {

constexpr os::DWORD CONTROL_RIGHTS = os::SERVICE_QUERY_STATUS | os::SERVICE_START | os::SERVICE_STOP;

// Builds the caller's text only when one was asked for. The failed call's error is kept across
// the look-up of the service's name, which may itself touch the last error.
void describeFailure(std::wstring* errorText, const std::wstring& what) {
    // A null errorText means the caller wants only the result, so no text is formatted.
    if (errorText == nullptr) return;
    *errorText = what + formatLastError();
}

void describeServiceFailure(std::wstring* errorText, const wchar_t* before, const wchar_t* after) {
    if (errorText == nullptr) return;
    const os::DWORD error = os::GetLastError();
    const std::wstring what = before + getAgentServiceName() + after;
    os::SetLastError(error);
    describeFailure(errorText, what);
}

}  // namespace

bool AgentServiceStatus::open(std::wstring* errorText) {
    // Recorded before anything can fail, so it holds even when open returns false.
    isAdministrator_ = isAdministratorsMember();
    manager_.reset(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager_) {
        describeFailure(errorText, L"Failed to open Service Control Manager. ");
        return false;
    }
    const std::wstring name = getAgentServiceName();
    service_.reset(os::OpenServiceW(manager_.get(), name.c_str(), CONTROL_RIGHTS));
    // hasControlAccess_ tells whether the full-rights open worked. Without it, a second open asks
    // only for status, so a user without control rights can still read the state.
    hasControlAccess_ = static_cast<bool>(service_);
    if (!hasControlAccess_) service_.reset(os::OpenServiceW(manager_.get(), name.c_str(), os::SERVICE_QUERY_STATUS));
    if (!service_) {
        describeServiceFailure(errorText, L"Failed to find '", L"' service. ");
        return false;
    }
    return true;
}

bool AgentServiceStatus::queryState(os::DWORD& state, std::wstring* errorText) const {
    return queryServiceCurrentState(service_.get(), state, errorText);
}

bool queryServiceCurrentState(os::SC_HANDLE service, os::DWORD& state, std::wstring* errorText) {
    os::SERVICE_STATUS status{};
    if (!os::QueryServiceStatus(service, &status)) {
        describeServiceFailure(errorText, L"Failed to determine '", L"' service status. ");
        return false;
    }
    // Only the current state is kept; the rest of SERVICE_STATUS is dropped.
    state = status.dwCurrentState;
    return true;
}

// Asks about the current user's account; the platform's FALSE maps to false and any other result
// to true.
bool isAdministratorsMember() { return os::IsAccountAdministrator(os::GetCurrentUserId()) != os::FALSE; }

}  // namespace vq
