#pragma once
// The process's one connection to its machine's daemon, shared by all its threads.
//
// Each facility's client functions (the registry's, the service control manager's) fill in one of
// the protocol's request structs and send it with callDaemon(DaemonClient::instance(), ...), which
// also reads the reply's fields (DaemonConnection.h). The connection is made on first use, starting
// the daemon when none serves the machine, and made again when the daemon has gone (it was
// restarted), after a fork and when OSLAYER_ROOT names another machine. A request that could not
// be sent goes out again on the new connection; one whose reply was lost is not repeated (its
// effect is unknown) and fails.
//
// Requests of several threads take turns on the one connection, so a request kind must not keep
// the daemon waiting for long; a facility that needs to wait for an event (a service's controls)
// opens a DaemonConnection of its own for that.
#include <sys/types.h>

#include <exception>
#include <memory>
#include <new>
#include <string>

#include "machine-core/DaemonConnection.h"
#include "os/Errors.h"
#include "os/PlainMutex.h"

namespace os::detail {

class DaemonClient {
public:
    static DaemonClient& instance();

    // Returns the reply's status; `reply` reads its fields. Throws DaemonUnavailable when the
    // daemon cannot be reached, or answers with another protocol version.
    DWORD call(const protocol::MessageWriter& request, protocol::MessageReader& reply);

private:
    DaemonClient() = default;
    void connect(const std::string& machineFolder) REQUIRES(lock_);

    PlainMutex lock_;
    std::unique_ptr<DaemonConnection> connection_ GUARDED_BY(lock_);
    std::string machineFolder_ GUARDED_BY(lock_);
    pid_t owner_ GUARDED_BY(lock_) = 0;
};

// Runs `exchange`, which talks to the daemon, and returns its Win32 code. Client functions of the
// system never throw: memory running out is 8, and a daemon that cannot be reached (or any other
// failed exchange) is `unreachable`, the code each facility gives for it.
template <class Exchange>
DWORD exchangeWithDaemon(DWORD unreachable, Exchange exchange) {
    try {
        return exchange();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (const std::exception&) {
        return unreachable;
    }
}

// Opens a new connection to the machine's daemon (starting it when none serves the machine) and
// checks that it speaks this build's protocol.
std::unique_ptr<DaemonConnection> openDaemonConnection(const std::string& machineFolder);

}  // namespace os::detail
