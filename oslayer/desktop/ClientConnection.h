#pragma once
// One process's connection to the desktop: its account and pid from the socket, its requests read
// frame by frame, and what the desktop sends it waiting in a bounded queue. The desktop never waits
// on a process: a process that lets the queue overflow, or sends anything outside the protocol, is
// disconnected.
#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/local/stream_protocol.hpp>

#include "os/Types.h"
#include "protocol/MessageCoding.h"
#include "protocol/ShellRequests.h"

namespace os::desktop {

class RequestRouter;

class ClientConnection : public std::enable_shared_from_this<ClientConnection> {
public:
    using Socket = boost::asio::local::stream_protocol::socket;

    // `onClose` runs once, on the io_context thread, when the connection ends for any reason.
    ClientConnection(Socket socket, const ucred& peer, RequestRouter& router,
                     std::function<void(ClientConnection&)> onClose);

    void start();

    uid_t account() const { return peer_.uid; }
    std::uint32_t pid() const { return static_cast<std::uint32_t>(peer_.pid); }
    // True once the process has said hello (the first request of every connection).
    bool greeted() const { return greeted_; }
    void setGreeted() { greeted_ = true; }

    // Queues a frame for the process: a reply, or a message posted to one of its windows.
    void sendReply(DWORD status, const protocol::MessageWriter& fields);
    void sendPost(std::uint64_t window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
    // Queues what became of the process's boxes, menus and icons.
    void sendShell(const protocol::ShellEvent& event);
    // Queues the person's input for one of the process's HTML dialogs (a "dialog.event" as JSON).
    void sendDialogInput(std::uint64_t window, const std::string& json);

    // Ends the connection; `why` goes to the desktop's log.
    void close(const std::string& why);
    bool closed() const { return closed_; }

private:
    void send(const std::string& body);
    void readHead();
    void readBody(std::uint32_t size);
    void writeNext();

    Socket socket_;
    ucred peer_;
    RequestRouter& router_;
    std::function<void(ClientConnection&)> onClose_;
    std::array<char, 4> head_{};
    std::string body_;
    std::deque<std::string> queue_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    bool greeted_ = false;
    bool closed_ = false;
};

}  // namespace os::desktop
