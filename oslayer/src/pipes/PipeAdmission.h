#pragma once
// Admission to a pipe made with a security descriptor (Security.h), both sides of it. A client that
// connects to such a pipe sends the access it asks for as its first packet and waits for one packet
// in answer. The server's side reads the request, learns the client's account from the socket and
// answers: it admits a client that asks for something and is allowed everything it asks for, and
// refuses every other. A refused client is closed without ever becoming the server's client, so it
// does not take the pipe's instance.
#include "base/AccessDescriptor.h"

namespace os::detail {

// The client's side, on the socket it has just connected. 0 when admitted; ERROR_ACCESS_DENIED when
// refused; ERROR_BROKEN_PIPE when the server closed the connection without an answer (it took
// another client, or it went).
DWORD askAdmission(int socket, bool read, bool write);

// The server's side, on a socket it has just accepted: waits a moment for the request (a client of
// the layer sends it at once; a raised `stopFd` ends the wait), answers it, and tells whether the
// client is admitted.
bool admitClient(int socket, const AccessDescriptor& descriptor, int stopFd);

}  // namespace os::detail
