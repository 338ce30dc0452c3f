#pragma once
// The accounts of a machine. The account of a process is its real uid: uid 0 is the system account
// (LocalSystem, an administrator); every other uid is a user with the host's name for it, an
// administrator only when machine.conf lists its name or uid.
#include <sys/types.h>

#include <string>

#include "machine-core/MachineConfig.h"

namespace os::detail {

constexpr uid_t SYSTEM_ACCOUNT_UID = 0;

// "SYSTEM" for the system account; the host's user name, or the uid in decimal when the host has
// no name for it.
std::wstring accountName(uid_t uid);
// The security identifier that names the account's hive under HKEY_USERS: "S-1-5-18" for the
// system account, "S-1-5-21-0-0-0-<uid>" for a user.
std::wstring accountSid(uid_t uid);
// Account names compare without regard to case, as on Windows.
bool isAdministrator(uid_t uid, const MachineConfig& config);

}  // namespace os::detail
