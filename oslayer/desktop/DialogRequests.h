#pragma once
// The pages of the processes' HTML dialogs: each page and patch a process sends for one of its own
// windows, checked and handed on to the browsers.
#include "RequestRouter.h"
#include "SessionState.h"

namespace os::desktop {

void addDialogRequests(RequestRouter& router, SessionState& state);

}  // namespace os::desktop
