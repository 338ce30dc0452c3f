#include "pipes/PipeAdmission.h"

#include <poll.h>
#include <sys/socket.h>

#include "base/FdWait.h"
#include "os/Errors.h"
#include "pipes/PipeConnection.h"

namespace os::detail {

namespace {

// The request: what the client asks to do with its end.
constexpr unsigned char ASKS_READ = 0x01;
constexpr unsigned char ASKS_WRITE = 0x02;
// The answer.
constexpr unsigned char REFUSED = 0;
constexpr unsigned char ADMITTED = 1;

// A client that has not sent its request by then is dropped, so that one that connects and stays
// silent cannot keep the server from admitting others.
constexpr int REQUEST_WAIT_MILLISECONDS = 1000;

// One packet of exactly one byte, if one is waiting.
bool receiveByte(int socket, unsigned char& byte) {
    unsigned char packet[2];
    if (::recv(socket, packet, sizeof packet, MSG_DONTWAIT) != 1) return false;
    byte = packet[0];
    return true;
}

bool sendByte(int socket, unsigned char byte) { return ::send(socket, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1; }

DWORD rightsAsked(unsigned char request) {
    return ((request & ASKS_READ) != 0 ? GENERIC_READ : 0) | ((request & ASKS_WRITE) != 0 ? GENERIC_WRITE : 0);
}

}  // namespace

DWORD askAdmission(int socket, bool read, bool write) {
    const unsigned char request = (read ? ASKS_READ : 0) | (write ? ASKS_WRITE : 0);
    unsigned char answer = REFUSED;
    if (!sendByte(socket, request) ||
        waitForFd(socket, POLLIN, StopSignals{}, WAIT_WITHOUT_LIMIT) != WaitOutcome::Ready ||
        !receiveByte(socket, answer))
        return ERROR_BROKEN_PIPE;
    return answer == ADMITTED ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

bool admitClient(int socket, const AccessDescriptor& descriptor, int stopFd) {
    unsigned char request = 0;
    PeerCredentials client;
    if (waitForFd(socket, POLLIN, StopSignals{stopFd, -1}, REQUEST_WAIT_MILLISECONDS) != WaitOutcome::Ready ||
        !receiveByte(socket, request) || !PipeConnection::peerOf(socket, client))
        return false;
    const DWORD asked = rightsAsked(request);
    const bool admitted = (request & ~(ASKS_READ | ASKS_WRITE)) == 0 && asked != 0 &&
                          (asked & ~allowedAccess(descriptor, client.uid)) == 0;
    return sendByte(socket, admitted ? ADMITTED : REFUSED) && admitted;
}

}  // namespace os::detail
