// Arbitrary bytes as a request on the watcher's pipe, which the watcher serves with the system's
// rights to any account of the machine: its handler reads the request as the pipe server hands it
// over (at most the server's read size) and answers. The request carries the current token, so
// that the commands behind the token's check are reached; the sender is an ordinary user. The
// commands act on a machine of the target's own, whose daemon starts with the first of them.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Kernel/WatcherProtocol.h"
#include "ScratchFolder.h"
#include "WatcherRequestHandler.h"
#include "base/Machine.h"
#include "machine-core/MachineSetup.h"
#include "os/System.h"

namespace {

ScratchFolder& machineFolder() {
    static ScratchFolder folder("fuzz-watcher");
    return folder;
}

}  // namespace

// A machine file opened as a C stream (the watcher's log) is owned by the C library's FILE, made by
// fopencookie, which LeakSanitizer does not look into: it would take the stream's state for leaked.
extern "C" const char* __lsan_default_suppressions() { return "leak:os::_wfopen\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    os::detail::createMachine(machineFolder().path(), os::detail::MachineConfig());
    ::setenv(os::detail::MACHINE_ROOT_VARIABLE, machineFolder().path().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static watcher::WatcherRequestHandler handler;
    static const watcher::ClientAccount user{65534, false, L"fuzzer"};
    std::vector<std::uint8_t> request(vq::watcher::SERVER_READ_BYTES, 0);
    const std::size_t received = std::min(size, request.size());
    std::copy(data, data + received, request.begin());
    vq::WatcherRequestHeader header = vq::WatcherRequestHeader::readFrom(request.data());
    os::TimeB now{};
    os::ftime64(now);
    header.token = vq::watcher::makeToken(now.time);
    header.writeTo(request.data());
    std::vector<std::uint8_t> reply(vq::watcher::REPLY_BYTES);
    handler.handleRequest(reply.data(), request.data(), static_cast<std::uint32_t>(received), user);
    return 0;
}
