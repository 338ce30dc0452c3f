// The accounts of the machine as its services see their clients (Accounts.h).
#include "os/Accounts.h"

#include <stdexcept>

#include "base/Machine.h"
#include "machine-core/MachineAccounts.h"
#include "machine-core/MachineConfig.h"
#include "os/Errors.h"
#include "os/System.h"

namespace os {

BOOL IsAccountAdministrator(DWORD userId) {
    try {
        // The machine configuration is read again on every call.
        const detail::MachineConfig config = detail::readMachineConfig(detail::machineRoot());
        return detail::isAdministrator(static_cast<uid_t>(userId), config) ? TRUE : FALSE;
    } catch (const std::runtime_error&) {
        // Any runtime_error from reading or checking the configuration is reported as file not
        // found.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
}

BOOL GetAccountNameOfUserId(DWORD userId, LPWSTR name, DWORD* size) {
    // A null buffer is allowed only with *size 0, which asks for the length needed.
    if (size == nullptr || (name == nullptr && *size > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::wstring account = detail::accountName(static_cast<uid_t>(userId));
    // For a 5-character name, 6 units are needed; a *size below 6 is set to 6 and the call fails.
    if (*size < account.size() + 1) {
        *size = static_cast<DWORD>(account.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    account.copy(name, account.size());
    name[account.size()] = 0;
    *size = static_cast<DWORD>(account.size());
    return TRUE;
}

BOOL GetUserNameW(LPWSTR name, DWORD* size) {
    if (!GetAccountNameOfUserId(GetCurrentUserId(), name, size)) return FALSE;
    ++*size;  // unlike the query of another account, the count includes the terminator
    return TRUE;
}

}  // namespace os
