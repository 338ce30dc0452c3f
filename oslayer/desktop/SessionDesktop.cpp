/*
 * Builds the session's desktop in member order: the state first, then the server whose router the
 * shell and links register with, and last the window and dialog requests added to that same
 * router.
 */
#include "SessionDesktop.h"

#include "DialogRequests.h"
#include "WindowRequests.h"

namespace os::desktop {

SessionDesktop::SessionDesktop(boost::asio::io_context& io, std::uint32_t session, const std::string& sessionFolder,
                               uid_t account, std::int32_t screenWidth, std::int32_t screenHeight,
                               const std::string& machineFolder)
    : state(session, sessionFolder, screenWidth, screenHeight),
      server(io, account, state),
      shell(io, state, server.router(), screenWidth, screenHeight, machineFolder),
      links(state, server.router()) {
    addWindowRequests(server.router(), state);
    addDialogRequests(server.router(), state);
}

}  // namespace os::desktop
