#pragma once
// The acknowledged named-pipe transport: every agent message reaches the tray program as one
// connection to a single-instance message pipe that the tray serves. Per connection the server reads
// one message, both sides exchange the acknowledgement word "OK", and the server disconnects so the
// pipe listens for the next client.
#include <atomic>
#include <boost/shared_array.hpp>
#include <cstdint>
#include <string>

#include "os/Files.h"
#include "os/Pipes.h"

namespace vq {

constexpr const wchar_t* PIPE_PATH_PREFIX = L"\\\\.\\pipe\\";

constexpr os::DWORD PIPE_OPEN_MODE_ACKNOWLEDGED = os::PIPE_ACCESS_DUPLEX | os::FILE_FLAG_FIRST_PIPE_INSTANCE;
constexpr os::DWORD PIPE_OPEN_MODE_NOT_ACKNOWLEDGED = os::PIPE_ACCESS_INBOUND | os::FILE_FLAG_FIRST_PIPE_INSTANCE;
constexpr os::DWORD PIPE_MODE = os::PIPE_TYPE_MESSAGE | os::PIPE_READMODE_BYTE | os::PIPE_WAIT;
constexpr os::DWORD PIPE_MAX_INSTANCES = 1;
constexpr os::DWORD PIPE_BUFFER_SIZE = 0;  // the system's default, both ways
constexpr os::DWORD PIPE_DEFAULT_TIMEOUT_MS = 5000;

constexpr os::DWORD PIPE_CLIENT_ACCESS_ACKNOWLEDGED = os::GENERIC_READ | os::GENERIC_WRITE;
constexpr os::DWORD PIPE_CLIENT_ACCESS_NOT_ACKNOWLEDGED = os::GENERIC_WRITE;

// The wait for a peer's bytes is bounded instead of blocking in a read, so a client that connects
// and stays silent frees the pipe after a bounded time: as long as this many polls of this interval
// would take. The wait itself sleeps until the bytes arrive.
constexpr os::DWORD BYTE_WAIT_POLL_INTERVAL_MS = 2;
constexpr std::uint32_t BYTE_WAIT_MAX_POLLS = 1500;

// "OK" as its two UTF-16LE units, without terminator; the same word goes both ways.
constexpr std::uint32_t ACKNOWLEDGEMENT_SIZE = 4;
constexpr unsigned char ACKNOWLEDGEMENT_WORD[ACKNOWLEDGEMENT_SIZE] = {0x4F, 0x00, 0x4B, 0x00};

class NamedPipe {
public:
    // acknowledged: the pipe is two-way and every message received is acknowledged; otherwise it
    // is inbound only and nothing is acknowledged. byteWaitPolls: a wait for the peer's bytes gives
    // up after as long as that many 2 ms polls take; the same bound holds for the wait for the peer
    // to take the server's acknowledgement.
    explicit NamedPipe(bool acknowledged, std::uint32_t byteWaitPolls = BYTE_WAIT_MAX_POLLS);
    ~NamedPipe();
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    // Server end: remembers the full pipe path for re-creation and creates the pipe, closing any
    // end this object held before. False when the pipe cannot be created (a pipe of that name
    // already exists, in this process or another).
    bool Create(const std::wstring& path);
    void Close();

    // Client end: waits up to the server's default time-out for the instance, then connects with the
    // client access of the acknowledged flag and the caller's flags.
    bool Open(const std::wstring& path, os::DWORD flags);

    // Server end: waits for one client, receives one message, acknowledges it and disconnects.
    // When the waiting message is larger than `size`, `buffer` is replaced by an array of exactly the
    // message's size and `size` becomes that size. True once a message was read, whatever the
    // acknowledgements brought (bytesRead tells what arrived); false when no message was read: the
    // connection failed, the client sent nothing within the poll budget, its account is neither the
    // system account nor this process's own (it is disconnected unread), or the read failed.
    // errorText, when given, receives the reason of a failure, except of a failed read, which
    // leaves it as it was. A client that sent nothing within the budget leaves ERROR_TIMEOUT as
    // the last error, and its text says so.
    bool Read(boost::shared_array<std::uint8_t>& buffer, std::uint32_t& size, std::uint32_t& bytesRead,
              std::wstring* errorText = nullptr);

    // Writes the acknowledgement word and waits, at most the poll budget, for the peer to take it.
    // A peer that has already gone counts as acknowledged.
    bool WriteAck();
    // Waits for the peer's acknowledgement word; true when it arrived intact.
    bool ReadAck(std::wstring* errorText = nullptr);

private:
    // Waits until the peer's bytes wait; false (with the thread's last error) when the wait fails or
    // the budget runs out.
    bool waitForBytes(os::DWORD& available) const;
    os::DWORD byteWaitBudgetMs() const { return byteWaitPolls_ * BYTE_WAIT_POLL_INTERVAL_MS; }
    bool acceptsConnectedClient(std::wstring* errorText) const;
    // Ends the connection and returns false, keeping the failure as the thread's last error.
    bool disconnectAfterFailure();
    // Closes the server end and creates it again under the remembered path.
    bool recreate();
    void replaceHandle(os::HANDLE handle);
    os::HANDLE handle() const { return handle_.load(); }

    // The reader thread reads and re-creates the pipe while the user-interface thread may close it.
    std::atomic<os::HANDLE> handle_;
    std::wstring name_;
    const bool acknowledged_;
    const std::uint32_t byteWaitPolls_;
};

}  // namespace vq
