#include "DaemonControl.h"

#include <unistd.h>

#include "Accounts.h"
#include "Session.h"
#include "os/Errors.h"

namespace os::daemon {

using protocol::RequestKind;

DWORD DaemonControl::handle(Session& session, RequestKind kind, protocol::MessageReader& request,
                            protocol::MessageWriter& reply) {
    switch (kind) {
        case RequestKind::Hello:
            request.u32();
            request.expectEnd();
            reply.u32(protocol::PROTOCOL_VERSION).u32(static_cast<std::uint32_t>(::getpid()));
            return ERROR_SUCCESS;
        case RequestKind::Shutdown:
            request.expectEnd();
            if (session.uid() != detail::SYSTEM_ACCOUNT_UID && session.uid() != ::geteuid()) return ERROR_ACCESS_DENIED;
            session.requestDaemonStop();
            return ERROR_SUCCESS;
        default:
            return ERROR_NOT_SUPPORTED;
    }
}

}  // namespace os::daemon
