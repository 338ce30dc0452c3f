#pragma once
// The access token of a process and its privileges, and the security descriptors objects are made
// with.
//
// Every account of a machine holds the shutdown privilege, as the users of a Windows workstation
// do; like every privilege it is disabled until the process enables it. Other privileges are
// unknown to the layer.
//
// A security descriptor counts as far as the machine has accounts. The layer reads a descriptor's
// access list in its text form and keeps the rights it allows to three kinds of account: the system
// account ("SY"), the Administrators group ("BA": the system account and the accounts machine.conf
// lists) and the users logged on at the machine ("IU": every account but the system account). An
// account gets what the entries of all its kinds allow; nobody else gets anything. Named pipes
// (Pipes.h) and registry keys (Registry.h) honour the descriptor they are made with; other objects
// ignore theirs.
#include "os/Types.h"

namespace os {

using PSECURITY_DESCRIPTOR = void*;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;                              // sizeof(SECURITY_ATTRIBUTES)
    PSECURITY_DESCRIPTOR lpSecurityDescriptor;  // null: the object's default security
    BOOL bInheritHandle;                        // the handles made are inheritable (CreatePipe)
};

constexpr DWORD SDDL_REVISION_1 = 1;

// Makes a descriptor from its text ("D:" and entries such as "(A;;GRGW;;;IU)"): a discretionary
// access list of entries that allow ("A") generic rights, "GA", "GR" and "GW" in any combination, to
// "SY", "BA" or "IU". Every other form fails with 87. Free the descriptor with LocalFree (System.h);
// `size` (may be null) receives its size in bytes.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, ULONG* size);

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

// Security identifiers in Windows' binary form: revision 1, the count of subauthorities, the six
// bytes of the identifier authority (big-endian) and the subauthorities.
using PSID = void*;

struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
};

constexpr SID_IDENTIFIER_AUTHORITY SECURITY_WORLD_SID_AUTHORITY{{0, 0, 0, 0, 0, 1}};
constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NT_AUTHORITY{{0, 0, 0, 0, 0, 5}};
constexpr DWORD SECURITY_AUTHENTICATED_USER_RID = 11;
constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;

// A SID of `count` (1 to 8) subauthorities, the first `count` of the eight given; free it with
// FreeSid. 87 for another count.
BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD subAuthority0,
                              DWORD subAuthority1, DWORD subAuthority2, DWORD subAuthority3, DWORD subAuthority4,
                              DWORD subAuthority5, DWORD subAuthority6, DWORD subAuthority7, PSID* sid);
// Returns null.
void* FreeSid(PSID sid);
// TRUE when both SIDs are the same identifier.
BOOL EqualSid(PSID first, PSID second);

// The groups of the calling process's account, as a token lists them: Everyone, Users and
// Authenticated Users for every account, and Administrators (S-1-5-32-544) for the accounts that
// are administrators of the machine (Accounts.h). Every group is mandatory and enabled.
enum TOKEN_INFORMATION_CLASS { TokenGroups = 2 };

constexpr DWORD SE_GROUP_MANDATORY = 0x00000001;
constexpr DWORD SE_GROUP_ENABLED_BY_DEFAULT = 0x00000002;
constexpr DWORD SE_GROUP_ENABLED = 0x00000004;

struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};

// GroupCount entries follow in place of the one declared; the SIDs they point at lie in the same
// buffer, after them.
struct TOKEN_GROUPS {
    DWORD GroupCount;
    SID_AND_ATTRIBUTES Groups[1];
};

// What a token holds of `informationClass` (TokenGroups only; others fail with 87). Needs a token
// opened with TOKEN_QUERY (5 otherwise). `returnLength` receives the size needed; a buffer smaller
// than that fails with 122 (ERROR_INSUFFICIENT_BUFFER), so a first call with none asks for the size.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, void* information,
                         DWORD informationLength, DWORD* returnLength);

}  // namespace os
