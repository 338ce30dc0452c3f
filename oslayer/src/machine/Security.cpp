/*
 * Gives out tokens for the current process only. OpenProcessToken stores the granted rights in a
 * TokenObject behind a handle. AdjustTokenPrivileges checks the adjust right and toggles the
 * process-wide shutdown flag, using identifiers from LookupPrivilegeValueW. GetTokenInformation
 * checks the query right and writes the current account's group list. Every token of the process
 * shares one privilege state, since no token keeps its own.
 */
#include "os/Security.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "base/HandleTable.h"
#include "machine/Privileges.h"
#include "machine/SidBytes.h"
#include "os/Accounts.h"
#include "os/Errors.h"
#include "os/Processes.h"
#include "os/System.h"

namespace os {

namespace {

// The only rights a token can be opened with.
constexpr DWORD TOKEN_RIGHTS = TOKEN_QUERY | TOKEN_ADJUST_PRIVILEGES;

// Handle-table object that remembers the rights requested at open, which the later calls check.
class TokenObject : public detail::KernelObject {
public:
    explicit TokenObject(DWORD rights) : rights(rights) {}
    const DWORD rights;
};

// The groups every account's token lists, and Administrators for an administrator.
std::vector<std::string> groupsOfCurrentAccount() {
    // The world authority with sub-authority 0, the built-in Users alias and authenticated users,
    // in this order.
    std::vector<std::string> groups = {
        detail::sidBytes(SECURITY_WORLD_SID_AUTHORITY, {0}),
        detail::sidBytes(SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}),
        detail::sidBytes(SECURITY_NT_AUTHORITY, {SECURITY_AUTHENTICATED_USER_RID})};
    // Administrators is appended last, so a non-administrator's list has three entries and an
    // administrator's has four.
    if (IsAccountAdministrator(GetCurrentUserId()))
        groups.push_back(detail::sidBytes(SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}));
    return groups;
}

}  // namespace

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token) {
    // The requested access must be non-empty and hold no bit outside query and adjust.
    if (token == nullptr || desiredAccess == 0 || (desiredAccess & ~TOKEN_RIGHTS) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the pseudo-handle of the current process is accepted; any other process handle is
    // denied.
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *token = detail::insertHandle(std::make_shared<TokenObject>(desiredAccess));
    return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, LUID* luid) {
    // Only the local system may be named, as null or as an empty string.
    if (name == nullptr || luid == nullptr || (systemName != nullptr && *systemName != L'\0')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Privilege names compare without regard to case of their ASCII letters.
    if (wcscasecmp(name, SE_SHUTDOWN_NAME) != 0) {
        SetLastError(ERROR_NO_SUCH_PRIVILEGE);
        return FALSE;
    }
    *luid = detail::luidOf(detail::Privilege::Shutdown);
    return TRUE;
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES* newState, DWORD,
                           TOKEN_PRIVILEGES* previousState, DWORD*) {
    std::shared_ptr<TokenObject> opened = detail::findHandleAs<TokenObject>(token);
    if (!opened) return FALSE;
    // Disabling all, a missing new state and a request for the previous state are not supported;
    // the two unnamed parameters are ignored.
    if (disableAll || newState == nullptr || previousState != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((opened->rights & TOKEN_ADJUST_PRIVILEGES) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Unknown identifiers are skipped instead of failing the call; the call still returns TRUE and
    // reports the partial result through the last error.
    bool allHeld = true;
    for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& entry = newState->Privileges[i];
        detail::Privilege privilege;
        if (!detail::privilegeOf(entry.Luid, privilege)) {
            allHeld = false;
            continue;
        }
        // An entry without SE_PRIVILEGE_ENABLED disables the privilege, and a later entry for it
        // overrides an earlier one.
        detail::enablePrivilege(privilege, (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0);
    }
    SetLastError(allHeld ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, void* information,
                         DWORD informationLength, DWORD* returnLength) {
    std::shared_ptr<TokenObject> opened = detail::findHandleAs<TokenObject>(token);
    if (!opened) return FALSE;
    if (informationClass != TokenGroups || returnLength == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((opened->rights & TOKEN_QUERY) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const std::vector<std::string> groups = groupsOfCurrentAccount();
    // The list, then the SIDs it points at.
    const std::size_t listSize = offsetof(TOKEN_GROUPS, Groups) + groups.size() * sizeof(SID_AND_ATTRIBUTES);
    std::size_t size = listSize;
    for (const std::string& group : groups) size += group.size();
    *returnLength = static_cast<DWORD>(size);
    if (information == nullptr || informationLength < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* list = static_cast<TOKEN_GROUPS*>(information);
    // The SIDs are packed right after the list and each Sid pointer points into the caller's
    // buffer, so the result stays valid only as long as that buffer.
    auto* sids = static_cast<BYTE*>(information) + listSize;
    list->GroupCount = static_cast<DWORD>(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        std::memcpy(sids, groups[i].data(), groups[i].size());
        list->Groups[i].Sid = sids;
        list->Groups[i].Attributes = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
        sids += groups[i].size();
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace os
