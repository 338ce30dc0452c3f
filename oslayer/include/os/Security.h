#pragma once
// The access token of a process and its privileges. Every account of a machine holds the shutdown
// privilege, as the users of a Windows workstation do; like every privilege it is disabled until the
// process enables it. Other privileges are unknown to the layer.
#include "os/Types.h"

namespace os {

constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;

constexpr const wchar_t* SE_SHUTDOWN_NAME = L"SeShutdownPrivilege";

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};

constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;

struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};

// PrivilegeCount entries follow in place of the one declared, as on Windows.
struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};

// The token of the calling process (GetCurrentProcess(); other processes fail with 5), for the
// rights above (others fail with 87). Close it with CloseHandle.
BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token);

// The local identifier of a privilege on this machine (`systemName` null or empty); 1313
// (ERROR_NO_SUCH_PRIVILEGE) for a name the layer does not know.
BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, LUID* luid);

// Enables or disables, for the whole process, the privileges listed in `newState` (an entry with
// SE_PRIVILEGE_ENABLED enables, without it disables). Needs a token opened with
// TOKEN_ADJUST_PRIVILEGES (5 otherwise). Succeeds with the last error 0, or with 1300
// (ERROR_NOT_ALL_ASSIGNED) when the token does not hold every privilege listed. Disabling all
// (`disableAll`) and the previous state are not supported (87).
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES* newState, DWORD bufferLength,
                           TOKEN_PRIVILEGES* previousState, DWORD* returnLength);

}  // namespace os
