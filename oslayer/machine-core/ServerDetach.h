#pragma once
// How a server of the machine (oslayerd, oslayer-desktop) leaves the client that started it: the
// first process waits for the server's word that it serves and exits with it, so the client learns
// the outcome from that exit; the server goes on in a session of its own with its lines going to a
// log file.
#include <string>

namespace os::detail {

// Forks; the parent exits with 0 once the child reports ready and with 1 when the child ends
// first. Returns in the child the descriptor to report readiness on. The child keeps no folder in
// use (its working directory becomes /).
int detachServer(const std::string& logPath);

// Tells the waiting parent that the server serves (or, for a server that found another one serving,
// that the place is served); nothing when the server did not detach (-1).
void reportServerReady(int readyDescriptor);

}  // namespace os::detail
