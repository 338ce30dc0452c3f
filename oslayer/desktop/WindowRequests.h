#pragma once
// The requests about the session's windows: the hello, announcements of top-level windows,
// FindWindowW, session notifications, and the state and actions as JSON.
#include "RequestRouter.h"
#include "SessionState.h"

namespace os::desktop {

void addWindowRequests(RequestRouter& router, SessionState& state);

}  // namespace os::desktop
