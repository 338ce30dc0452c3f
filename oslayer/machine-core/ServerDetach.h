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

// The first steps of a server's main: descriptors the starting process left open are closed, so that
// they do not stay open for the server's whole life (a client waiting for the end of a pipe would
// wait for the server), and the machine folder it was given becomes an absolute, normal path
// without a trailing slash, the form its lock and sockets are named by.
std::string startServerIn(const std::string& machineFolder);

// Tells the waiting parent that the server serves (or, for a server that found another one serving,
// that the place is served); nothing when the server did not detach (-1).
void reportServerReady(int readyDescriptor);

}  // namespace os::detail
