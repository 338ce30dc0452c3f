/*
 * Handles requests about the daemon itself: Hello answers with the protocol version and the
 * daemon's pid, Shutdown asks the session to stop the daemon when the caller's account may end it,
 * and RecordMachineShutdown appends a line about the caller to a file in the machine folder. Any
 * other kind gives ERROR_NOT_SUPPORTED.
 */
#include "DaemonControl.h"


#include <cstdio>

#include "Session.h"
#include "base/HostFiles.h"
#include "base/Machine.h"
#include "machine-core/MachineAccounts.h"
#include "os/Errors.h"
#include "os/Shutdown.h"
#include "os/Text.h"

namespace os::daemon {

using protocol::RequestKind;

DWORD DaemonControl::handle(Session& session, RequestKind kind, protocol::MessageReader& request,
                            protocol::MessageWriter& reply) {
    switch (kind) {
        case RequestKind::Hello:
            // The client's u32 is read but not used, so that expectEnd finds the whole message
            // consumed.
            request.u32();
            request.expectEnd();
            reply.u32(protocol::PROTOCOL_VERSION).u32(static_cast<std::uint32_t>(::getpid()));
            return ERROR_SUCCESS;
        case RequestKind::Shutdown:
            request.expectEnd();
            if (!mayEndDaemon(session.uid())) return ERROR_ACCESS_DENIED;
            session.requestDaemonStop();
            return ERROR_SUCCESS;
        case RequestKind::RecordMachineShutdown: {
            const DWORD flags = request.u32();
            const DWORD reason = request.u32();
            request.expectEnd();
            return recordMachineShutdown(session, flags, reason);
        }
        default:
            return ERROR_NOT_SUPPORTED;
    }
}

DWORD DaemonControl::recordMachineShutdown(const Session& session, DWORD flags, DWORD reason) const {
    char numbers[32];
    // Flags 1 and reason 0x40000 give "00000001 00040000 ", which is followed by the caller's
    // account name and pid.
    std::snprintf(numbers, sizeof numbers, "%08X %08X ", static_cast<unsigned>(flags), static_cast<unsigned>(reason));
    const std::string line = numbers + wideToUtf8(detail::accountName(session.uid())) + " " +
                             std::to_string(session.peer().pid) + "\n";
    const std::string path = detail::joinHost(machineFolder_, SHUTDOWN_REQUESTS_FILE);
    return detail::appendLine(path, line);
}

}  // namespace os::daemon
