/*
 * Declares the handler for requests about the daemon itself, which keeps the machine folder where
 * requested machine shutdowns are recorded.
 */
#pragma once
// Requests about the daemon itself (DaemonRequests.h).
#include <string>

#include "RequestHandler.h"

namespace os::daemon {

class DaemonControl : public RequestHandler {
public:
    explicit DaemonControl(std::string machineFolder) : machineFolder_(std::move(machineFolder)) {}

    DWORD handle(Session& session, protocol::RequestKind kind, protocol::MessageReader& request,
                 protocol::MessageWriter& reply) override;

private:
    // Appends one line to the machine folder's shutdown requests file.
    DWORD recordMachineShutdown(const Session& session, DWORD flags, DWORD reason) const;

    const std::string machineFolder_;
};

}  // namespace os::daemon
