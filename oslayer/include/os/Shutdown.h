#pragma once
// Ending the session or the machine. The layer never restarts or powers off the host: a request
// that Windows would carry out is recorded in the machine instead, one line appended to the file
// "shutdown-requests" of the machine folder:
//
//   <flags, 8 hex digits> <reason, 8 hex digits> <account name> <process id>\n
//
// for example "00000006 00000000 SYSTEM 4711".
#include "os/Types.h"

namespace os {

constexpr const char* SHUTDOWN_REQUESTS_FILE = "shutdown-requests";

constexpr UINT EWX_LOGOFF = 0x00000000;
constexpr UINT EWX_SHUTDOWN = 0x00000001;
constexpr UINT EWX_REBOOT = 0x00000002;
constexpr UINT EWX_FORCE = 0x00000004;
constexpr UINT EWX_POWEROFF = 0x00000008;
constexpr UINT EWX_FORCEIFHUNG = 0x00000010;

// Records the request and returns TRUE. Shutting down, restarting and powering off need the
// shutdown privilege enabled in the process (Security.h): without it FALSE with 1314
// (ERROR_PRIVILEGE_NOT_HELD). Other flags fail with 87; FALSE with 3 without a machine.
BOOL ExitWindowsEx(UINT flags, DWORD reason);

}  // namespace os
