#pragma once
// Requests about the daemon itself.
//   Hello     u32 client's protocol version -> u32 daemon's protocol version, u32 daemon's pid
//   Shutdown  nothing -> nothing; the daemon ends after the reply. Only the system account and the
//             account the daemon runs as may stop it (5 for others).
#include "RequestHandler.h"

namespace os::daemon {

class DaemonControl : public RequestHandler {
public:
    DWORD handle(Session& session, protocol::RequestKind kind, protocol::MessageReader& request,
                 protocol::MessageWriter& reply) override;
};

}  // namespace os::daemon
