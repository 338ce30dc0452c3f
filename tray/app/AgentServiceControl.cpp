/*
 * Works out what the tray may do with the agent service: whether the process belongs to the
 * Administrators group, and opening the service control manager and the agent service with the
 * widest rights the account allows. open must run before queryState and isRunning, which use the
 * service handle it keeps. reset clears only the two flags and leaves the handles open. Failures
 * become user texts: a message-library text followed by the system's error text.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include "app/AgentServiceMessageIds.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"
#include "os/Errors.h"
#include "os/Processes.h"
#include "os/Security.h"
#include "platform/ProductIdentity.h"

namespace tray {

namespace {

// Deleter that releases the SID from AllocateAndInitializeSid with FreeSid on every return path.
struct SidRelease {
    void operator()(void* sid) const { os::FreeSid(sid); }
};
using UniqueSid = std::unique_ptr<void, SidRelease>;

// The text of `id` for the agent service, followed by the system's text of `error`.
std::wstring serviceErrorText(std::uint32_t id, os::DWORD error) {
    return formatMessageText(id, {vq::getAgentServiceName()}) + L" " + formatErrorText(error);
}

}  // namespace

bool isAdministratorsMember() {
    os::PSID sid = nullptr;
    // Builds the BUILTIN\Administrators SID: the NT authority with two sub-authorities, the
    // built-in domain and the admins alias.
    if (!os::AllocateAndInitializeSid(&os::SECURITY_NT_AUTHORITY, 2, os::SECURITY_BUILTIN_DOMAIN_RID,
                                      os::DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &sid))
        return false;
    const UniqueSid administrators(sid);
    os::UniqueKernelHandle token;
    if (!os::OpenProcessToken(os::GetCurrentProcess(), os::TOKEN_QUERY, token.out())) return false;
    os::DWORD size = 0;
    // The first call, with no buffer, only learns the size. It must fail with
    // ERROR_INSUFFICIENT_BUFFER; any other outcome, success included, ends with false.
    if (os::GetTokenInformation(token.get(), os::TokenGroups, nullptr, 0, &size) ||
        os::GetLastError() != os::ERROR_INSUFFICIENT_BUFFER)
        return false;
    // Whole 64-bit words, so the list's pointers are aligned.
    std::vector<std::uint64_t> buffer((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    // With a size of 13 bytes, the buffer has two words (16 bytes), and the call fills 13 of them.
    if (!os::GetTokenInformation(token.get(), os::TokenGroups, buffer.data(), size, &size)) return false;
    const auto* groups = reinterpret_cast<const os::TOKEN_GROUPS*>(buffer.data());
    // The group's attributes are not looked at: a member whose group is not enabled counts too.
    for (os::DWORD i = 0; i < groups->GroupCount; ++i)
        if (os::EqualSid(groups->Groups[i].Sid, administrators.get())) return true;
    return false;
}

void AgentServiceControl::reset() {
    canControl = false;
    isAdministrator = false;
}

bool AgentServiceControl::open(std::wstring& errorText) {
    // Set before the manager is tried, so the flag is up to date even when open fails.
    isAdministrator = isAdministratorsMember();
    manager.reset(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager) {
        const os::DWORD error = os::GetLastError();
        errorText = loadMessageText(MSG_MANAGER_NOT_OPENED) + L" " + formatErrorText(error);
        return false;
    }
    const std::wstring name = vq::getAgentServiceName();
    service.reset(os::OpenServiceW(manager.get(), name.c_str(),
                                   os::SERVICE_QUERY_STATUS | os::SERVICE_START | os::SERVICE_STOP));
    // Records whether the full-rights open worked. If it was refused, the service is opened again
    // with query rights only, so its status can still be read.
    canControl = static_cast<bool>(service);
    if (!service) service.reset(os::OpenServiceW(manager.get(), name.c_str(), os::SERVICE_QUERY_STATUS));
    if (service) return true;
    // GetLastError here reports the last OpenServiceW, which is the query-only attempt when the
    // first one was refused.
    errorText = serviceErrorText(MSG_SERVICE_NOT_OPENED, os::GetLastError());
    return false;
}

bool AgentServiceControl::queryState(os::DWORD& state, std::wstring& errorText) const {
    if (!service) return false;
    os::SERVICE_STATUS status{};
    if (!os::QueryServiceStatus(service.get(), &status)) {
        errorText = serviceErrorText(MSG_SERVICE_STATE_NOT_READ, os::GetLastError());
        return false;
    }
    state = status.dwCurrentState;
    return true;
}

bool AgentServiceControl::isRunning(std::wstring& errorText) const {
    os::DWORD state = 0;
    // The && stops at a failed query, so false means either not running or unreadable; errorText
    // is set only in the second case.
    return queryState(state, errorText) && state == os::SERVICE_RUNNING;
}

}  // namespace tray
