/*
 * Carries out a windowless client's requests to a session's desktop. The constructor connects and
 * checks the hello reply. Each later request goes through call, which sends one frame and then
 * reads frames until the reply arrives.
 */
#include "machine-core/DesktopClient.h"

namespace os::detail {

DesktopClient::DesktopClient(const std::string& machineFolder, std::uint32_t session, bool startIfNone,
                             std::chrono::milliseconds timeout)
    : socket_(connectToDesktop(machineFolder, session, startIfNone, timeout)) {
    protocol::DesktopHelloRequest::Reply hello;
    // The hello must come back with status 0 and a matching DESKTOP_PROTOCOL_VERSION. Any other
    // answer means the desktop on the socket is of another build, and the constructor throws
    // before desktopPid_ is set.
    const DWORD status = call(protocol::DesktopHelloRequest{}, hello);
    if (status != 0 || hello.desktopVersion != protocol::DESKTOP_PROTOCOL_VERSION)
        throw ServerUnavailable("the desktop of session " + std::to_string(session) +
                                " speaks another protocol; stop it and start again");
    desktopPid_ = static_cast<pid_t>(hello.desktopPid);
}

std::string DesktopClient::state() {
    protocol::DesktopStateRequest::Reply reply;
    if (call(protocol::DesktopStateRequest{}, reply) != 0) throw ServerUnavailable("the desktop gave no state");
    return reply.json;
}

std::string DesktopClient::act(const std::string& action) {
    protocol::DesktopActRequest request;
    request.json = action;
    protocol::DesktopActRequest::Reply reply;
    if (call(request, reply) != 0) throw ServerUnavailable("the desktop took no action");
    return reply.json;
}

void DesktopClient::send(const protocol::MessageWriter& message) {
    if (!protocol::writeFrame(socket_.get(), message.body())) throw ServerUnavailable("the desktop has gone");
}

DWORD DesktopClient::exchange(const protocol::MessageWriter& request, protocol::MessageReader& reply) {
    send(request);
    // The three empty handlers pass over posted messages, shell events and dialog input that come
    // before the reply. This lets a client with no windows still reach the reply behind them.
    return readDesktopReply(socket_.get(), reply, [](const protocol::PostedMessage&) {},
                            [](const protocol::ShellEvent&) {}, [](const protocol::DialogInputFrame&) {});
}

}  // namespace os::detail
