#pragma once
// The accounts of the machine as a service sees its clients. A service decides what a client of
// its pipe may ask from the client's user id (GetNamedPipeClientUserId in Pipes.h) and from these.
// The Administrators group holds the system account (user id 0) and the accounts that the machine's
// machine.conf lists.
#include "os/Types.h"

namespace os {

// TRUE when the account with this user id is an administrator of the machine; FALSE otherwise,
// and FALSE with the last error 2 when the machine's configuration cannot be read.
BOOL IsAccountAdministrator(DWORD userId);

// The account's name as GetUserNameW gives it to the account's own processes: "SYSTEM" for user id
// 0, else the host's name of the user (its id in decimal when the host has none). `size` holds the
// buffer's size in characters; it receives the characters written without the terminator, or, with
// 122 (ERROR_INSUFFICIENT_BUFFER), the size needed with the terminator.
BOOL GetAccountNameOfUserId(DWORD userId, LPWSTR name, DWORD* size);

// The name of the account the process runs as (GetCurrentUserId). `size` holds the buffer's size in
// characters; it receives the characters written with the terminator, or, with 122
// (ERROR_INSUFFICIENT_BUFFER), the size needed.
BOOL GetUserNameW(LPWSTR name, DWORD* size);

}  // namespace os
