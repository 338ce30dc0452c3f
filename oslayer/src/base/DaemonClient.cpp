#include "base/DaemonClient.h"

#include <unistd.h>

#include "base/CurrentMachine.h"
#include "base/Machine.h"
#include "os/Errors.h"
#include "protocol/DaemonRequests.h"

namespace os::detail {

std::unique_ptr<DaemonConnection> openDaemonConnection(const std::string& machineFolder) {
    auto connection = std::make_unique<DaemonConnection>(connectToDaemon(machineFolder, true, DAEMON_START_TIMEOUT));
    protocol::HelloRequest::Reply reply;
    DWORD status = callDaemon(*connection, protocol::HelloRequest{}, reply);
    std::uint32_t version = status == ERROR_SUCCESS ? reply.daemonVersion : 0;
    if (version != protocol::PROTOCOL_VERSION)
        throw DaemonUnavailable("the daemon serving " + machineFolder + " speaks another protocol (" +
                                std::to_string(version) + "); stop it with oslayer-machine stop");
    return connection;
}

DaemonClient& DaemonClient::instance() {
    static DaemonClient* client = new DaemonClient;  // outlives the statics that may still call it
    return *client;
}

void DaemonClient::connect(const std::string& machineFolder) {
    connection_.reset();
    // A daemon started for a folder that holds no machine would only fail there, leaving its log
    // behind; the folder is checked first, which also tells the person why the call fails.
    if (!currentMachine()) throw DaemonUnavailable(machineFolder + " holds no machine");
    connection_ = openDaemonConnection(machineFolder);
    machineFolder_ = machineFolder;
    owner_ = ::getpid();
}

DWORD DaemonClient::call(const protocol::MessageWriter& request, protocol::MessageReader& reply) {
    PlainLock guard(lock_);
    std::string machineFolder;
    try {
        machineFolder = machineRoot();
    } catch (const std::runtime_error& error) {
        throw DaemonUnavailable(error.what());
    }
    try {
        // A forked child must not talk on its parent's connection.
        if (!connection_ || machineFolder != machineFolder_ || owner_ != ::getpid()) connect(machineFolder);
        return connection_->call(request, reply);
    } catch (const ConnectionLost& lost) {
        connection_.reset();
        if (lost.delivered) throw;
    } catch (const protocol::ProtocolError& error) {
        connection_.reset();
        throw DaemonUnavailable(error.what());
    }
    try {
        connect(machineFolder);
        return connection_->call(request, reply);
    } catch (const DaemonUnavailable&) {
        connection_.reset();
        throw;
    } catch (const protocol::ProtocolError& error) {
        connection_.reset();
        throw DaemonUnavailable(error.what());
    }
}

}  // namespace os::detail
