#pragma once
// A connection to a session's desktop for a program that has no windows of its own
// (oslayer-machine desktop, tests): requests one at a time, each waiting for its reply. Messages
// the desktop posts to windows are not expected here and are passed over.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "foundation/UniqueFd.h"
#include "machine-core/DesktopProcess.h"
#include "os/Types.h"
#include "protocol/DesktopRequests.h"

namespace os::detail {

class DesktopClient {
public:
    // Connects to the session's desktop, starting it when none serves the session and `startIfNone`
    // is set, and says hello. Throws ServerUnavailable.
    DesktopClient(const std::string& machineFolder, std::uint32_t session, bool startIfNone = true,
                  std::chrono::milliseconds timeout = DESKTOP_START_TIMEOUT);

    pid_t desktopPid() const { return desktopPid_; }

    // The session's state as JSON text, and an action's result as JSON text.
    std::string state();
    std::string act(const std::string& action);

    // Sends a request of DesktopRequests.h and reads its reply's fields; returns the reply's status.
    // Throws ServerUnavailable when the connection breaks, protocol::ProtocolError for a reply that
    // does not follow the protocol.
    template <class Request>
    DWORD call(Request request, typename Request::Reply& reply) {
        protocol::MessageReader fields{std::string()};
        const DWORD status = exchange(protocol::requestMessage(request), fields);
        if (protocol::replyCarriesFields<Request>(status)) reply = protocol::readWhole<typename Request::Reply>(fields);
        return status;
    }

    // Sends a notice of DesktopRequests.h, which has no reply. Throws ServerUnavailable when it
    // cannot be sent.
    template <class Notice>
    void notify(Notice notice) {
        static_assert(protocol::isNotice<Notice>, "a notice");
        send(protocol::requestMessage(notice));
    }

private:
    void send(const protocol::MessageWriter& message);
    DWORD exchange(const protocol::MessageWriter& request, protocol::MessageReader& reply);

    UniqueFd socket_;
    pid_t desktopPid_ = 0;
};

// Reads frames from the desktop until a reply comes; returns its status, and `reply` holds its
// fields. Messages posted to windows that come first go to `onPost`, what the desktop tells of the
// process's boxes, menus and icons to `onShell`, input for its HTML dialogs to `onDialog` (none:
// passed over). Throws ServerUnavailable when the connection closes, protocol::ProtocolError for a
// frame of no kind.
template <class OnPost, class OnShell, class OnDialog>
DWORD readDesktopReply(int socket, protocol::MessageReader& reply, OnPost&& onPost, OnShell&& onShell,
                       OnDialog&& onDialog);

}  // namespace os::detail

#include "machine-core/DesktopReplies.h"
