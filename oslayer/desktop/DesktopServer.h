#pragma once
// The desktop's socket: it accepts the processes of the session's account and of the system account
// (their account from the socket itself) and gives each a ClientConnection; the others are refused
// at once.
#include <sys/types.h>

#include <memory>
#include <set>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>

#include "ClientConnection.h"
#include "RequestRouter.h"
#include "SessionState.h"
#include "web/AcceptRetry.h"

namespace os::desktop {

class DesktopServer {
public:
    DesktopServer(boost::asio::io_context& io, uid_t sessionAccount, SessionState& state);

    RequestRouter& router() { return router_; }
    // Listens at `socketPath` (a stale socket file there is replaced); throws std::runtime_error.
    void listen(const std::string& socketPath);

private:
    void acceptNext();

    boost::asio::io_context& io_;
    uid_t sessionAccount_;
    SessionState& state_;
    RequestRouter router_;
    boost::asio::local::stream_protocol::acceptor acceptor_;
    std::set<std::shared_ptr<ClientConnection>> clients_;
    web::AcceptRetry acceptRetry_;
    boost::asio::steady_timer acceptPause_;
};

}  // namespace os::desktop
