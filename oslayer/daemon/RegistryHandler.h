#pragma once
// The registry facility of the daemon: decodes the registry's requests and answers them from the
// RegistryTree, one request at a time.
#include <functional>

#include "RegistryStore.h"
#include "RegistryTree.h"
#include "RequestHandler.h"
#include "os/PlainMutex.h"

namespace os::daemon {

class RegistryHandler : public RequestHandler {
public:
    RegistryHandler(const std::string& databasePath, bool machineIs64Bit);

    DWORD handle(Session& session, protocol::RequestKind kind, protocol::MessageReader& request,
                 protocol::MessageWriter& reply) override;

    // Runs `work` on the store under the registry's lock: the daemon's own facilities (the service
    // control manager keeps its records in the registry) read and write keys so, as the system.
    void withStore(const std::function<void(RegistryStore&)>& work);

private:
    // Serves one request on `tree`, which the caller hands over with the lock held (the handlers
    // are lambdas, into which the lock analysis does not follow the lock).
    static DWORD serve(Session& session, RegistryTree& tree, protocol::RequestKind kind,
                       protocol::MessageReader& request, protocol::MessageWriter& reply);

    PlainMutex lock_;
    RegistryStore store_ GUARDED_BY(lock_);
    RegistryTree tree_ GUARDED_BY(lock_);
};

}  // namespace os::daemon
