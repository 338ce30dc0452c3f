#pragma once
// Named pipes "\\.\pipe\NAME" between the processes of a machine. A server makes the pipe with
// CreateNamedPipeW and waits for a client with ConnectNamedPipe; a client opens it with CreateFileW
// (Files.h). Both ends read and write with ReadFile and WriteFile, and CloseHandle (System.h) ends
// them. Names compare without regard to case. Each pipe has one instance: while a client is
// connected, or until the server listens again after DisconnectNamedPipe, other clients find it busy
// (231). Writes to a pipe whose peer has gone fail with 232; they never raise a signal.
#include "os/Files.h"
#include "os/Types.h"

namespace os {

// Open mode: the direction of the server end, and flags.
constexpr DWORD PIPE_ACCESS_INBOUND = 0x00000001;   // the server reads, the client writes
constexpr DWORD PIPE_ACCESS_OUTBOUND = 0x00000002;  // the server writes, the client reads
constexpr DWORD PIPE_ACCESS_DUPLEX = 0x00000003;
// Fails with 5 when a pipe of the name exists, in this process or another.
constexpr DWORD FILE_FLAG_FIRST_PIPE_INSTANCE = 0x00080000;

// Pipe mode. A message pipe keeps the boundary of every write. In message read mode, a read whose
// buffer is smaller than the message fills the buffer and fails with 234 (ERROR_MORE_DATA); the rest
// of the message is returned by the next reads. In byte read mode, messages run together.
constexpr DWORD PIPE_TYPE_BYTE = 0x00000000;
constexpr DWORD PIPE_TYPE_MESSAGE = 0x00000004;
constexpr DWORD PIPE_READMODE_BYTE = 0x00000000;
constexpr DWORD PIPE_READMODE_MESSAGE = 0x00000002;
constexpr DWORD PIPE_WAIT = 0x00000000;
constexpr DWORD PIPE_NOWAIT = 0x00000001;  // not offered (50)
constexpr DWORD PIPE_UNLIMITED_INSTANCES = 255;

// An anonymous pipe within the machine: bytes written at `writeEnd` are read at `readEnd`, in
// order. `attributes` with bInheritHandle makes both handles inheritable (CreateProcessW in
// Processes.h); its security descriptor is not used. `size` is advice (0: the host's default).
// ReadFile waits for bytes and gives 109 (ERROR_BROKEN_PIPE) once every write end, in this process
// and in the processes that inherited it, is closed and nothing is left; WriteFile gives 232 once
// every read end is. PeekNamedPipe never waits: it gives 109 when nothing waits and no write end is
// left. Overlapped operations are not offered for these handles (87).
BOOL CreatePipe(HANDLE* readEnd, HANDLE* writeEnd, SECURITY_ATTRIBUTES* attributes, DWORD size);

// Time-outs of WaitNamedPipeW and CallNamedPipeW.
constexpr DWORD NMPWAIT_USE_DEFAULT_WAIT = 0x00000000;  // the server's default time-out
constexpr DWORD NMPWAIT_WAIT_FOREVER = 0xFFFFFFFF;

// Codes of pipe operations that Errors.h does not list.
constexpr DWORD ERROR_PIPE_LISTENING = 536;      // a connect is already in progress on the server end
constexpr DWORD ERROR_OPERATION_ABORTED = 995;   // an overlapped operation was cancelled

// The server end. `maxInstances` must be 1 (other counts fail with 50); a second server of the name
// fails with 231, or with 5 when it asks for FILE_FLAG_FIRST_PIPE_INSTANCE. The buffer sizes are
// advice: a message may be as large as the host lets a socket send (at least 400 KiB).
// `defaultTimeout` (milliseconds; 0 means 50) is what WaitNamedPipeW waits when told to use the
// default. Without a security descriptor in `attributes` every account of the machine may connect,
// and a server that cares asks who its client is (GetNamedPipeClientUserId). With one (Security.h),
// the server's end checks each client's account against it as the client connects: a client whose
// account is not allowed all the access it opens the pipe with (and one that opens it with none)
// fails with 5 and never reaches the server, nor takes the instance. Attributes or a descriptor the
// layer did not make fail with 87. Names that cannot be files of the machine's pipes folder fail
// with 123 (or 206 when too long).
HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances,
                        DWORD outBufferSize, DWORD inBufferSize, DWORD defaultTimeout,
                        SECURITY_ATTRIBUTES* attributes);

// Waits for a client. TRUE once one has connected; FALSE with 535 (ERROR_PIPE_CONNECTED) when one
// connected before the call (a good connection too), with 232 when that client has already closed
// its end. With an OVERLAPPED on a handle made with FILE_FLAG_OVERLAPPED, the wait goes on in the
// background: FALSE with 997 (ERROR_IO_PENDING), and the record's event is set when a client
// connects, so the caller can wait for it together with other objects.
BOOL ConnectNamedPipe(HANDLE pipe, OVERLAPPED* overlapped);

// Ends the connection with the current client: the client's unread messages are dropped, and the
// client finds its end broken (109, 232) once it has read what the server wrote. Operations in
// progress on the server end fail with 233. Clients then find the pipe busy until the next
// ConnectNamedPipe.
BOOL DisconnectNamedPipe(HANDLE pipe);

// What a read would find, without taking it: up to `size` bytes of the current message into
// `buffer`, the bytes waiting in all messages, and the bytes of the current message that did not fit
// (0 for byte pipes). Never waits. 109 when nothing waits and the peer has gone; 233 on a server end
// without a client. Any pointer may be null. The read end of an anonymous pipe answers too (its
// bytes are one stream); its write end gives 5.
BOOL PeekNamedPipe(HANDLE pipe, void* buffer, DWORD size, DWORD* bytesRead, DWORD* totalBytesAvailable,
                   DWORD* bytesLeftThisMessage);

// Waits until the pipe's instance can take a client: TRUE, or FALSE with 2 at once when no server
// serves the name, or with 121 (ERROR_SEM_TIMEOUT) when `timeout` milliseconds passed
// (NMPWAIT_USE_DEFAULT_WAIT: the server's default; NMPWAIT_WAIT_FOREVER: no limit). A client that
// opens the pipe after TRUE may still find it busy when another client was quicker.
BOOL WaitNamedPipeW(LPCWSTR name, DWORD timeout);

// Sets the read mode of this end (`mode`: PIPE_READMODE_BYTE or PIPE_READMODE_MESSAGE, with
// PIPE_WAIT). Message read mode on a byte pipe, and the two remote-only parameters, fail with 87.
BOOL SetNamedPipeHandleState(HANDLE pipe, DWORD* mode, DWORD* maxCollectionCount, DWORD* collectDataTimeout);

// One transaction as a client: opens the pipe (waiting at most `timeout` milliseconds, counted from
// the call, while it is busy), switches to message read mode, writes the request, reads one reply
// and closes. FALSE with 234 when the reply was longer than `outSize` (the first `outSize` bytes are
// in `out`).
BOOL CallNamedPipeW(LPCWSTR name, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* bytesRead,
                    DWORD timeout);

// The process id of the client connected to this server end (233 without one).
BOOL GetNamedPipeClientProcessId(HANDLE pipe, ULONG* processId);

// The account of the client connected to this server end: its user id on the machine (0 is the
// system account). 233 without a client.
constexpr DWORD SYSTEM_ACCOUNT_USER_ID = 0;
BOOL GetNamedPipeClientUserId(HANDLE pipe, DWORD* userId);

// PeekNamedPipe's count of the bytes waiting, after a wait until some wait, the peer has gone (109),
// or `milliseconds` pass (INFINITE: no limit); the count is 0 when the time ran out.
BOOL WaitNamedPipeBytes(HANDLE pipe, DWORD milliseconds, DWORD* totalBytesAvailable);

// FlushFileBuffers with a limit: waits until the peer has read everything written through this end,
// or fails with 1460 (ERROR_TIMEOUT) after `milliseconds` (INFINITE: no limit).
BOOL FlushNamedPipe(HANDLE pipe, DWORD milliseconds);

}  // namespace os
