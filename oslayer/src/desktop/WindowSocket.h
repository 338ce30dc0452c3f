#pragma once
// The process's window socket: a datagram socket in the session's windows/ folder, named by the
// pid, on which other processes of the session post to the process's top-level windows. The
// socket file is the process account's alone (the system account reaches any file), and each
// datagram's sender is checked again from its credentials, so a window takes messages only from
// its own account and the system account.
#include <cstdint>
#include <string>

#include "foundation/UniqueFd.h"
#include "os/Windows.h"
#include "protocol/DesktopRequests.h"

namespace os::detail {

class WindowSocket {
public:
    // Binds the socket in `sessionFolder` (a file left by an ended process of the same pid is
    // replaced); false with errno set when it cannot.
    bool open(const std::string& sessionFolder);
    bool isOpen() const { return static_cast<bool>(socket_); }
    int fd() const { return socket_.get(); }

    // Takes the next datagram waiting, if any, and queues its message when it is fit for this
    // process's windows (else it is dropped). One at a time: the waits on the socket are
    // level-triggered, so a datagram left waiting wakes them again, and the common case (one
    // message) costs one read.
    void deliverNext();

private:
    UniqueFd socket_;
};

// The datagram of a posted message, and its size: values only, of a fixed size.
std::string postedMessageDatagram(const protocol::PostedMessage& message);

}  // namespace os::detail
