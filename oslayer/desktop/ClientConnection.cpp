/*
 * Reads a process's requests as frames of a 4-byte length followed by a body, hands each body to
 * the router, and writes what the desktop sends through a queue of framed strings. Reading is one
 * chain: readHead reads the length, readBody reads that many bytes and routes them, then readHead
 * starts again. Writing is a second chain that writeNext drives while writing_ is set, so at most
 * one async_write is pending. Every callback holds a shared_ptr to the connection and checks
 * closed_ first, so close ends both chains.
 */
#include "ClientConnection.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "DesktopLog.h"
#include "RequestRouter.h"
#include "protocol/DesktopRequests.h"

namespace os::desktop {

namespace asio = boost::asio;

ClientConnection::ClientConnection(Socket socket, const ucred& peer, RequestRouter& router,
                                   std::function<void(ClientConnection&)> onClose)
    : socket_(std::move(socket)), peer_(peer), router_(router), onClose_(std::move(onClose)) {}

void ClientConnection::start() { readHead(); }

void ClientConnection::readHead() {
    // Capturing shared_from_this keeps the connection alive while the read is pending, so start
    // must be called on a connection already owned by a shared_ptr.
    asio::async_read(socket_, asio::buffer(head_), [self = shared_from_this()](boost::system::error_code error, std::size_t) {
        if (self->closed_) return;
        if (error) {
            // A clean end of stream closes with an empty reason, so close logs nothing; any other
            // read error is logged.
            self->close(error == asio::error::eof ? std::string() : "read failed: " + error.message());
            return;
        }
        const std::uint32_t size = protocol::MessageReader(std::string(self->head_.data(), self->head_.size())).u32();
        // A body under 2 bytes cannot hold the 16-bit request kind the router reads first, so a
        // length of 0 or 1 closes the connection before any body is read.
        if (size > protocol::MAX_FRAME_SIZE || size < 2) {
            self->close("a frame of " + std::to_string(size) + " bytes");
            return;
        }
        self->readBody(size);
    });
}

void ClientConnection::readBody(std::uint32_t size) {
    body_.assign(size, '\0');
    asio::async_read(socket_, asio::buffer(body_), [self = shared_from_this()](boost::system::error_code error, std::size_t) {
        if (self->closed_) return;
        if (error) {
            self->close("connection closed inside a message");
            return;
        }
        try {
            // The body is moved into the router; readBody assigns body_ afresh before the next
            // read, so the moved-from string is never used.
            self->router_.route(*self, std::move(self->body_));
        } catch (const protocol::ProtocolError& fault) {
            self->close(std::string("refused: ") + fault.what());
            return;
        }
        // The handler may have closed the connection, for example by overflowing the queue while
        // replying, so the next read starts only if it is still open.
        if (!self->closed_) self->readHead();
    });
}

void ClientConnection::sendReply(DWORD status, const protocol::MessageWriter& fields) {
    protocol::MessageWriter frame;
    frame(protocol::DesktopFrame::Reply).u32(status);
    // A reply's body is the Reply frame kind and the status, followed by the handler's fields;
    // send puts the length in front.
    send(frame.body() + fields.body());
}

void ClientConnection::sendPost(std::uint64_t window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    protocol::PostedMessage posted{window, message, wParam, lParam};
    protocol::MessageWriter frame;
    frame(protocol::DesktopFrame::Post)(posted);
    send(frame.body());
}

void ClientConnection::sendShell(const protocol::ShellEvent& event) {
    protocol::ShellEvent copy = event;
    protocol::MessageWriter frame;
    frame(protocol::DesktopFrame::Shell)(copy);
    send(frame.body());
}

void ClientConnection::sendDialogInput(std::uint64_t window, const std::string& json) {
    protocol::DialogInputFrame input{window, json};
    protocol::MessageWriter frame;
    frame(protocol::DesktopFrame::Dialog)(input);
    send(frame.body());
}

void ClientConnection::send(const std::string& body) {
    if (closed_) return;
    // A frame that would pass either limit closes the connection instead of making the desktop
    // wait on the process.
    if (queue_.size() >= protocol::MAX_QUEUED_FRAMES_PER_CLIENT ||
        queuedBytes_ + body.size() > protocol::MAX_QUEUED_BYTES_PER_CLIENT) {
        close("its queue overflowed (the process does not read)");
        return;
    }
    protocol::MessageWriter head;
    head.u32(static_cast<std::uint32_t>(body.size()));
    queue_.push_back(head.body() + body);
    queuedBytes_ += queue_.back().size();
    // The write chain starts only when none is running; otherwise the pending writeNext reaches
    // this frame in order.
    if (!writing_) writeNext();
}

void ClientConnection::writeNext() {
    if (queue_.empty() || closed_) {
        writing_ = false;
        return;
    }
    writing_ = true;
    asio::async_write(socket_, asio::buffer(queue_.front()),
                      [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                          if (self->closed_) return;
                          if (error) {
                              self->close("write failed: " + error.message());
                              return;
                          }
                          // The front string stays in the deque until its write completes because
                          // the buffer refers to its storage.
                          self->queuedBytes_ -= self->queue_.front().size();
                          self->queue_.pop_front();
                          self->writeNext();
                      });
}

void ClientConnection::close(const std::string& why) {
    if (closed_) return;
    // Set before anything else, so handlers that complete afterwards with operation_aborted return
    // at their closed_ check, and a second close returns at once.
    closed_ = true;
    if (!why.empty()) logLine("process " + std::to_string(peer_.pid) + " disconnected: " + why);
    boost::system::error_code ignored;
    socket_.close(ignored);
    queue_.clear();
    queuedBytes_ = 0;
    // onClose_ runs last, after the socket is closed and the queue emptied, so it sees a
    // connection that sends nothing more.
    if (onClose_) onClose_(*this);
}

}  // namespace os::desktop
