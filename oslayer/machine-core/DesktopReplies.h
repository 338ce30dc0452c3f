/*
 * Defines readDesktopReply as a template so each caller's handlers are called directly. It reads
 * frames from the desktop's socket one at a time and routes each posted message, shell event and
 * dialog input to its handler. It returns at the first reply frame: the status is read off first,
 * and the reader, now placed at the reply's fields, is moved into `reply` for the caller to
 * decode.
 */
#pragma once
// readDesktopReply (DesktopClient.h), shared by the desktop's clients: the one with no windows and
// the process's own connection, which hands posted messages to its windows.
#include "machine-core/ServerProcess.h"
#include "protocol/DesktopRequests.h"
#include "protocol/Protocol.h"
#include "protocol/ShellRequests.h"

namespace os::detail {

template <class OnPost, class OnShell, class OnDialog>
DWORD readDesktopReply(int socket, protocol::MessageReader& reply, OnPost&& onPost, OnShell&& onShell,
                       OnDialog&& onDialog) {
    for (;;) {
        std::optional<std::string> frame = protocol::readFrame(socket);
        if (!frame) throw ServerUnavailable("the desktop closed the connection");
        protocol::MessageReader reader(std::move(*frame));
        protocol::DesktopFrame kind{};
        reader(kind);
        if (kind == protocol::DesktopFrame::Post) {
            onPost(protocol::readWhole<protocol::PostedMessage>(reader));
            continue;
        }
        if (kind == protocol::DesktopFrame::Shell) {
            onShell(protocol::readWhole<protocol::ShellEvent>(reader));
            continue;
        }
        if (kind == protocol::DesktopFrame::Dialog) {
            onDialog(protocol::readWhole<protocol::DialogInputFrame>(reader));
            continue;
        }
        // Any frame kind other than these four ends the read with ProtocolError rather than being
        // passed over.
        if (kind != protocol::DesktopFrame::Reply) throw protocol::ProtocolError("a frame of no known kind");
        const DWORD status = reader.u32();
        // Moving the reader hands over what follows the kind and status, which is where the
        // caller's readWhole begins.
        reply = std::move(reader);
        return status;
    }
}

}  // namespace os::detail
