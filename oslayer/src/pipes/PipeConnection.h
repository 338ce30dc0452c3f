#pragma once
// One connected pipe: a SOCK_SEQPACKET socket whose every packet is one message of the pipe. The
// socket is non-blocking; operations that may wait poll it together with their stop signals, so
// that a disconnect, a close or a cancel ends the wait.
//
// Reads follow the pipe's read mode. In message mode a read returns one message; when the message
// is longer than the buffer, the read fills the buffer and gives ERROR_MORE_DATA, and the rest of
// the message stays for the next read. In byte mode messages run together: a read takes what has
// arrived, up to the buffer's size, and waits only while nothing has.
#include <sys/types.h>

#include <memory>
#include <vector>

#include "base/FdWait.h"
#include "foundation/UniqueFd.h"
#include "os/PlainMutex.h"
#include "os/Types.h"

namespace os::detail {

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
};

class PipeConnection {
public:
    // Takes over a connected socket: enlarges its send buffer (a message can be no larger) and learns
    // the peer's credentials. Null when the host refuses what the connection needs.
    static std::shared_ptr<PipeConnection> adopt(UniqueFd socket);
    // The account and process at the other end of a connected socket; false when the host cannot tell.
    static bool peerOf(int socket, PeerCredentials& out);

    // The operations return 0 or a Win32 code. With `mayWait` false, one that would have to wait
    // returns ERROR_IO_PENDING without having done anything. An abort of the connection gives
    // ERROR_PIPE_NOT_CONNECTED (233); a cancel gives ERROR_OPERATION_ABORTED (995).
    // Reading after the peer has gone and its messages are read gives ERROR_BROKEN_PIPE (109).
    DWORD read(void* buffer, DWORD size, bool messageMode, bool mayWait, int cancelFd, DWORD& done);
    // Sends the buffer as one message. ERROR_NO_DATA (232) when the peer has gone. A message of no
    // bytes sends nothing: an empty packet could not be told from the end of the connection.
    DWORD write(const void* buffer, DWORD size, bool mayWait, int cancelFd, DWORD& done);
    // Waits until the peer has read every message written, or it has gone, or `milliseconds` pass
    // (ERROR_TIMEOUT; WAIT_WITHOUT_LIMIT waits as long as it takes).
    DWORD drain(int milliseconds);
    // Waits until a message waits to be read, the peer has gone, or `milliseconds` pass
    // (WAIT_WITHOUT_LIMIT: as long as it takes). `total` as peek gives it: 0 when the time ran out.
    DWORD waitForBytes(int milliseconds, DWORD& total);
    // What a read would find now, without taking it: up to `size` bytes of the current message into
    // `buffer`, the bytes of all messages waiting, and the bytes of the current message that did not
    // fit. ERROR_BROKEN_PIPE when nothing waits and the peer has gone.
    DWORD peek(void* buffer, DWORD size, DWORD& copied, DWORD& total, DWORD& leftOfMessage);

    // Whether the peer has closed its end (messages it sent before may still wait).
    bool peerClosed() const;
    const PeerCredentials& peer() const { return peer_; }

    // Ends the connection for every operation waiting on it now or later.
    void abort();

private:
    PipeConnection(UniqueFd socket, const PeerCredentials& peer) : socket_(std::move(socket)), peer_(peer) {}

    DWORD waitFor(short events, int cancelFd);
    // One read of what has arrived, without waiting: ERROR_IO_PENDING when nothing has.
    DWORD readWaiting(char* buffer, DWORD size, bool messageMode, DWORD& done);
    // Takes the next message off the socket into the buffer, or into the kept rest when it is
    // longer. 0, ERROR_IO_PENDING when none waits, or ERROR_BROKEN_PIPE.
    DWORD receiveMessage(char* buffer, DWORD size, DWORD& copied) REQUIRES(readMutex_);
    DWORD takeFromRest(char* buffer, DWORD size) REQUIRES(readMutex_);
    std::size_t restSize() const REQUIRES(readMutex_) { return rest_.size() - restOffset_; }

    UniqueFd socket_;
    WakeSignal aborted_;
    const PeerCredentials peer_;

    PlainMutex readMutex_;            // guards the socket's receiving side and the rest
    std::vector<char> rest_ GUARDED_BY(readMutex_);          // the part of the current message that no read has taken yet
    std::size_t restOffset_ GUARDED_BY(readMutex_) = 0;
    PlainMutex writeMutex_;           // one message at a time
};

}  // namespace os::detail
