#pragma once
// The session's desktop put together: its state, its socket's request router with every kind of
// request served, the shell's parts and the links. The desktop program builds it so, and so do the
// fuzz targets of the session's programs' requests and of the browsers' messages.
#include <sys/types.h>

#include <cstdint>
#include <string>

#include <boost/asio/io_context.hpp>

#include "DesktopServer.h"
#include "LinkService.h"
#include "SessionState.h"
#include "ShellService.h"

namespace os::desktop {

struct SessionDesktop {
    // The desktop of session `session` of `account`, kept in `sessionFolder`, on a screen of the size
    // given, its file choosers showing the drives of the machine in `machineFolder`.
    SessionDesktop(boost::asio::io_context& io, std::uint32_t session, const std::string& sessionFolder, uid_t account,
                   std::int32_t screenWidth, std::int32_t screenHeight, const std::string& machineFolder);

    SessionState state;
    DesktopServer server;
    ShellService shell;
    LinkService links;
};

}  // namespace os::desktop
