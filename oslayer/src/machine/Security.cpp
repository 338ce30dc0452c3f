#include "os/Security.h"

#include <cwchar>
#include <memory>

#include "base/HandleTable.h"
#include "machine/Privileges.h"
#include "os/Errors.h"
#include "os/Processes.h"

namespace os {

namespace {

constexpr DWORD TOKEN_RIGHTS = TOKEN_QUERY | TOKEN_ADJUST_PRIVILEGES;

class TokenObject : public detail::KernelObject {
public:
    explicit TokenObject(DWORD rights) : rights(rights) {}
    const DWORD rights;
};

}  // namespace

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token) {
    if (token == nullptr || desiredAccess == 0 || (desiredAccess & ~TOKEN_RIGHTS) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *token = detail::insertHandle(std::make_shared<TokenObject>(desiredAccess));
    return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, LUID* luid) {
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
    if (disableAll || newState == nullptr || previousState != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((opened->rights & TOKEN_ADJUST_PRIVILEGES) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    bool allHeld = true;
    for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& entry = newState->Privileges[i];
        detail::Privilege privilege;
        if (!detail::privilegeOf(entry.Luid, privilege)) {
            allHeld = false;
            continue;
        }
        detail::enablePrivilege(privilege, (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0);
    }
    SetLastError(allHeld ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

}  // namespace os
