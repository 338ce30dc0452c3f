#pragma once
// The registry facility of the daemon: decodes the registry's requests and answers them from the
// RegistryTree, one request at a time.
#include <mutex>

#include "RegistryStore.h"
#include "RegistryTree.h"
#include "RequestHandler.h"

namespace os::daemon {

class RegistryHandler : public RequestHandler {
public:
    RegistryHandler(const std::string& databasePath, bool machineIs64Bit);

    DWORD handle(Session& session, protocol::RequestKind kind, protocol::MessageReader& request,
                 protocol::MessageWriter& reply) override;

private:
    DWORD serve(Session& session, protocol::RequestKind kind, protocol::MessageReader& request,
                protocol::MessageWriter& reply);

    std::mutex lock_;
    RegistryStore store_;
    RegistryTree tree_;
};

}  // namespace os::daemon
