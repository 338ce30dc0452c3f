#pragma once
// Requests about the daemon itself.
//   Hello     u32 client's protocol version -> u32 daemon's protocol version, u32 daemon's pid
//   Shutdown  nothing -> nothing; the daemon ends after the reply. Only the system account and the
//             account the daemon runs as may stop it (5 for others).
//   RecordMachineShutdown  u32 flags, u32 reason -> nothing; appends the request of ExitWindowsEx,
//             with the client's account and process as the socket tells them, to the machine's
//             record of shutdown requests (os/Shutdown.h). The client has checked its privilege.
#include <string>

#include "RequestHandler.h"

namespace os::daemon {

class DaemonControl : public RequestHandler {
public:
    explicit DaemonControl(std::string machineFolder) : machineFolder_(std::move(machineFolder)) {}

    DWORD handle(Session& session, protocol::RequestKind kind, protocol::MessageReader& request,
                 protocol::MessageWriter& reply) override;

private:
    DWORD recordMachineShutdown(const Session& session, DWORD flags, DWORD reason) const;

    const std::string machineFolder_;
};

}  // namespace os::daemon
