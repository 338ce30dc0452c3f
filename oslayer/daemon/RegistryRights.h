#pragma once
// Access rights on registry keys. There are no access lists: what an account may do with a key
// follows from whose key it is. The machine's keys (HKEY_LOCAL_MACHINE, HKEY_USERS itself) may be
// read by everyone and changed by administrators; a user's hive is the user's, and administrators
// may do everything everywhere.
#include <sys/types.h>

#include <optional>

#include "os/Registry.h"

namespace os::daemon {

class Session;

// The access rights a request asks for, with generic rights mapped to key rights and the view
// flags removed. False for bits that are no key right (the caller answers 87).
bool keyRightsOf(REGSAM desired, REGSAM& rights);

// All rights the session's account has on a key of `owner` (none: a key of the machine).
REGSAM allowedRights(const Session& session, std::optional<uid_t> owner);

}  // namespace os::daemon
