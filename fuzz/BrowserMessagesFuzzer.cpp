// Arbitrary text as a message from a browser's page: the desktop answers it, whatever it is. The
// session holds a program with a shown window that has an HTML dialog and a hidden one, so that
// well-formed actions reach windows, the dialog and its kept values.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ScratchFolder.h"
#include "SessionDesktop.h"
#include "foundation/UniqueFd.h"
#include "protocol/HtmlDialogMessages.h"
#include "web/BrowserMessages.h"
#include "web/DialogPages.h"

namespace {

using namespace os;

template <class Request>
std::string requestBody(Request request) {
    protocol::MessageWriter body(Request::KIND);
    body(request);
    return body.body();
}

struct FuzzedView {
    FuzzedView() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) std::abort();
        programEnd.reset(ends[1]);
        desktop::ClientConnection::Socket socket(io, boost::asio::local::stream_protocol(), ends[0]);
        program = std::make_shared<desktop::ClientConnection>(std::move(socket), ucred{::getpid(), ::getuid(), ::getgid()},
                                                              session.server.router(), nullptr);
        const protocol::WireWindow window = static_cast<protocol::WireWindow>(::getpid()) << 32;
        const std::string document =
            protocol::documentMessage(window | 1, 1, "<html><body><input data-vq-node=\"2\"></body></html>", {}, {}).dump();
        for (const std::string& body :
             {requestBody(protocol::DesktopHelloRequest{}),
              requestBody(protocol::WindowShownNotice{window | 1, L"Shown", L"Shown", 10, 10, 300, 200, true, false, true}),
              requestBody(protocol::WindowShownNotice{window | 2, L"Hidden", L"Hidden", 0, 0, 100, 100, false, false, true}),
              requestBody(protocol::DialogMessageNotice{window | 1, document})}) {
            session.server.router().route(*program, body);
        }
        pages.take(nlohmann::json::parse(document));
    }

    // What the desktop sent the program, read and dropped, so that its queue never fills.
    void drainProgram() {
        char buffer[65536];
        while (::recv(programEnd.get(), buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
    }

    ScratchFolder folder{"fuzz-browser"};
    boost::asio::io_context io;
    desktop::SessionDesktop session{io, 1, folder.path(), ::getuid(), 1280, 800};
    detail::UniqueFd programEnd;
    std::shared_ptr<desktop::ClientConnection> program;
    unsigned secrets = 0;
    desktop::web::DialogPages pages{[this] { return "capability" + std::to_string(++secrets); }};
    desktop::web::BrowserMessages messages{session.state, pages};
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::signal(SIGPIPE, SIG_IGN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzedView view;
    view.messages.take(std::string(reinterpret_cast<const char*>(data), size));
    view.io.restart();
    view.io.poll();
    view.drainProgram();
    return 0;
}
