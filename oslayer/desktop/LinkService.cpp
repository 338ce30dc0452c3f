#include "LinkService.h"

namespace os::desktop {

// A link outlives the program that asked for it (the viewer ends once it has handed it over), so
// the links are the session's, not kept per connection.
LinkService::LinkService(SessionState& state, RequestRouter& router) {
    router.add<protocol::ShowLinkRequest>(
        [this, &state](ClientConnection&, protocol::ShowLinkRequest& request, protocol::NoFields&) {
            const DWORD status = links_.add(request.target, request.label);
            if (status == 0) state.changed();
            return status;
        });
    state.addSnapshotPart("links", [this] { return links_.links(); });
}

}  // namespace os::desktop
