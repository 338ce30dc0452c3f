#pragma once
// Access rights on registry keys. A key made with a security descriptor (and every key below it)
// allows what the descriptor allows the account's kinds: read gives KEY_READ, write KEY_WRITE, both
// every right. Other keys follow from whose key it is: the machine's keys (HKEY_LOCAL_MACHINE,
// HKEY_USERS itself) may be read by everyone and changed by administrators; a user's hive is the
// user's, and administrators may do everything everywhere.
#include <sys/types.h>

#include <optional>

#include "RegistryStore.h"
#include "os/Registry.h"

namespace os::daemon {

class Session;

// The access rights a request asks for, with generic rights mapped to key rights and the view
// flags removed. False for bits that are no key right (the caller answers 87).
bool keyRightsOf(REGSAM desired, REGSAM& rights);

// All rights the session's account has on the key.
REGSAM allowedRights(const Session& session, const KeyRecord& key);

}  // namespace os::daemon
