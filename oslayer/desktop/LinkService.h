#pragma once
// The links the programs outside the system hand to the desktop (ShowLinkRequest), kept for the
// session and shown as its state's "links".
#include "LinkList.h"
#include "RequestRouter.h"
#include "SessionState.h"

namespace os::desktop {

class LinkService {
public:
    LinkService(SessionState& state, RequestRouter& router);

private:
    LinkList links_;
};

}  // namespace os::desktop
