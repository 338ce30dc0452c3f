#pragma once
// Access rights on the service control manager and on services. There are no access lists: the
// system account and administrators may do everything; users may connect to the manager, enumerate
// and query, and query and interrogate services, as the default security of Windows lets every
// interactive user do.
#include "os/Types.h"

namespace os::daemon {

class Session;

enum class ServiceObject { Manager, Service };

// The rights `desired` asks for on such an object, generic rights mapped to its own, into
// `granted`: 0, 87 for bits that are no right of the object, 5 for rights the account does not
// have. MAXIMUM_ALLOWED adds every right the account has.
DWORD grantServiceRights(const Session& session, ServiceObject object, DWORD desired, DWORD& granted);

}  // namespace os::daemon
