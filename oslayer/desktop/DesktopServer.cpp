/*
 * Accepts connections on a Unix socket, learns each peer's uid and pid from SO_PEERCRED, and keeps
 * a ClientConnection only for peers of the session's account or of account 0; any other accepted
 * socket is dropped when the handler returns. An accept error other than cancellation is retried
 * after the pause AcceptRetry gives, and each accept, kept or refused, starts the next. The set
 * clients_ owns the connections; a connection's onClose tells the session state to forget it and
 * then removes it from the set in a later handler.
 */
#include "DesktopServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <boost/asio/post.hpp>

#include "DesktopLog.h"
#include "foundation/UniqueFd.h"
#include "protocol/Protocol.h"

namespace os::desktop {

namespace {
constexpr int LISTEN_BACKLOG = 64;
constexpr uid_t SYSTEM_ACCOUNT = 0;
}  // namespace

DesktopServer::DesktopServer(boost::asio::io_context& io, uid_t sessionAccount, SessionState& state)
    : io_(io), sessionAccount_(sessionAccount), state_(state), acceptor_(io), acceptRetry_("desktop socket", logLine),
      acceptPause_(io) {}

void DesktopServer::listen(const std::string& socketPath) {
    ::unlink(socketPath.c_str());
    detail::UniqueFd socket = protocol::listenUnixSocket(socketPath, LISTEN_BACKLOG);
    if (!socket) throw std::runtime_error(socketPath + ": " + std::strerror(errno));
    acceptor_.assign(boost::asio::local::stream_protocol(), socket.release());
    acceptNext();
}

void DesktopServer::acceptNext() {
    acceptor_.async_accept([this](boost::system::error_code error, ClientConnection::Socket socket) {
        // Cancellation means the acceptor is being closed, so no further accept or retry is
        // started.
        if (error == boost::asio::error::operation_aborted) return;
        if (error) {
            acceptPause_.expires_after(acceptRetry_.failed(error.message()));
            acceptPause_.async_wait([this](boost::system::error_code waitError) {
                if (!waitError) acceptNext();
            });
            return;
        }
        acceptRetry_.succeeded();
        ucred peer{};
        socklen_t size = sizeof peer;
        // A peer whose credentials cannot be read is refused like a foreign one: its socket closes
        // as the handler returns.
        if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
            logLine(std::string("cannot learn a client's account: ") + std::strerror(errno));
        } else if (peer.uid != sessionAccount_ && peer.uid != SYSTEM_ACCOUNT) {
            logLine("refused process " + std::to_string(peer.pid) + " of account " + std::to_string(peer.uid) +
                    ": not the session's");
        } else {
            auto client = std::make_shared<ClientConnection>(std::move(socket), peer, router_,
                                                             [this](ClientConnection& gone) {
                                                                 state_.forgetClient(gone);
                                                                 // Dropped after the handler that ended it returns.
                                                                 boost::asio::post(io_, [this, ptr = gone.shared_from_this()] {
                                                                     clients_.erase(ptr);
                                                                 });
                                                             });
            clients_.insert(client);
            client->start();
        }
        acceptNext();
    });
}

}  // namespace os::desktop
