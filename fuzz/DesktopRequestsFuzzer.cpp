// Arbitrary bytes as what a program of the session sends its desktop: frames routed as the
// desktop routes the requests of a connection, until one breaks the protocol, which ends that
// connection. The desktop serves or refuses each; nothing a program sends may end it.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzFrames.h"
#include "ScratchFolder.h"
#include "SessionDesktop.h"
#include "foundation/UniqueFd.h"

namespace {

struct FuzzedDesktop {
    ScratchFolder folder{"fuzz-desktop"};
    boost::asio::io_context io;
    os::desktop::SessionDesktop desktop{io, 1, folder.path(), ::getuid(), 1280, 800, folder.path()};
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::signal(SIGPIPE, SIG_IGN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzedDesktop fuzzed;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    os::detail::UniqueFd program(ends[1]);
    os::desktop::ClientConnection::Socket socket(fuzzed.io, boost::asio::local::stream_protocol(), ends[0]);
    const ucred peer{::getpid(), ::getuid(), ::getgid()};
    auto client = std::make_shared<os::desktop::ClientConnection>(
        std::move(socket), peer, fuzzed.desktop.server.router(),
        [](os::desktop::ClientConnection& gone) { fuzzed.desktop.state.forgetClient(gone); });
    forEachFrame(data, size, [&](std::string body) {
        try {
            fuzzed.desktop.server.router().route(*client, std::move(body));
        } catch (const os::protocol::ProtocolError& fault) {
            client->close(fault.what());
        }
        return !client->closed();
    });
    client->close({});
    fuzzed.io.restart();
    fuzzed.io.poll();
    return 0;
}
