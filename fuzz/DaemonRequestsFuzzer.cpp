// Arbitrary bytes as what a program of another account sends the machine's daemon, which serves it
// with the system's rights: frames dispatched to the daemon's facilities (its own control, the
// registry, the service control manager) as one connection's requests are, until one breaks the
// protocol, which ends the connection. The sender is an ordinary user: it may make no service, so
// nothing it sends starts a program.
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "DaemonControl.h"
#include "FuzzFrames.h"
#include "RegistryHandler.h"
#include "RequestDispatcher.h"
#include "ScratchFolder.h"
#include "ServiceHandler.h"
#include "ServiceManager.h"
#include "machine-core/MachineSetup.h"

namespace {

using namespace os;

constexpr uid_t USER_ACCOUNT = 65534;

struct FuzzedDaemon {
    FuzzedDaemon() {
        requests.add(protocol::Facility::Daemon, control);
        requests.add(protocol::Facility::Registry, registry);
        requests.add(protocol::Facility::Services, serviceRequests);
    }

    ScratchFolder folder{"fuzz-daemon"};
    detail::MachineConfig config = [this] {
        detail::MachineConfig made;
        detail::createMachine(folder.path(), made);
        return made;
    }();
    daemon::DaemonControl control{folder.path()};
    daemon::RegistryHandler registry{folder.path() + "/fuzz-registry.db", config.is64Bit()};
    daemon::ServiceManager services{folder.path(), config, registry};
    daemon::ServiceHandler serviceRequests{services};
    daemon::RequestDispatcher requests;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzedDaemon fuzzed;
    daemon::Session session(daemon::PeerCredentials{::getpid(), USER_ACCOUNT, USER_ACCOUNT}, false);
    forEachFrame(data, size, [&](std::string body) {
        try {
            protocol::MessageReader request(std::move(body));
            const auto kind = static_cast<protocol::RequestKind>(request.u16());
            protocol::MessageWriter reply;
            fuzzed.requests.dispatch(session, kind, request, reply);
        } catch (const protocol::ProtocolError&) {
            return false;
        }
        return true;
    });
    return 0;
}
