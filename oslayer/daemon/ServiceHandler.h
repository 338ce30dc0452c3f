#pragma once
// The service control manager's facility of the daemon: decodes its requests and answers them from
// the ServiceManager. Each connection's handles live in its Session and are closed with it.
#include "RequestHandler.h"
#include "ServiceManager.h"

namespace os::daemon {

class ServiceHandler : public RequestHandler {
public:
    explicit ServiceHandler(ServiceManager& manager) : manager_(manager) {}

    DWORD handle(Session& session, protocol::RequestKind kind, protocol::MessageReader& request,
                 protocol::MessageWriter& reply) override;
    void daemonEnding() override { manager_.daemonEnding(); }

private:
    ServiceManager::Handles& handlesOf(Session& session);

    ServiceManager& manager_;
};

}  // namespace os::daemon
