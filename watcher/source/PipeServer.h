#pragma once
// The watcher's pipe: one message-mode instance, served one client at a time. Each client writes
// one request, gets one reply and is disconnected. The server runs on the calling thread until
// stopPipeServer is called (from any thread) or a wait fails.
#include <string>
#include <vector>

#include "os/Types.h"

namespace watcher {

struct PipeServerOptions {
    // How long a connected client may take to send its request or to take the reply. The client
    // writes its request at once and reads the reply at once, so a client that does neither holds
    // the one instance only this long.
    os::DWORD clientIoTimeoutMs = 5000;
};

// `arguments` are the service's start arguments, or the command line in debug mode; "-pipe NAME"
// or "/pipe NAME" among them (not in the first place, the last one winning) serves another pipe.
void runPipeServer(const std::vector<std::wstring>& arguments, const PipeServerOptions& options = {});
void stopPipeServer();

// The pipe name the arguments select: the product's fixed name unless a pipe option names another.
std::wstring selectPipeName(const std::vector<std::wstring>& arguments);

}  // namespace watcher
