/*
 * Plays the agent's side of the tray's named pipe with one injected fault per message. deliver
 * keeps retrying the connection until a deadline counted from the start of the call. The fault
 * then decides whether it writes the message, reads the tray's four-byte acknowledgement and sends
 * the same four bytes back. The outcome says how far the message got: NotDelivered before a whole
 * write, Unacknowledged once written but without a matching answer, Acknowledged once the tray's
 * bytes matched. connectRetries_ adds up across calls.
 */
#include "FaultyAgentWriter.h"

#include <chrono>
#include <cstring>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/Pipes.h"
#include "os/Sync.h"
#include "os/System.h"

#include "support/TimeFactor.h"

namespace soak {

namespace {

// The tray's "OK" as four bytes, each letter followed by a zero byte; the same bytes are compared
// on reading and sent as the agent's answer.
constexpr char ACKNOWLEDGEMENT[] = {'O', 0, 'K', 0};
const std::chrono::milliseconds CONNECT_DEADLINE = testsupport::scaledDeadline(std::chrono::seconds(30));
// Well within the tray's wait for bytes (1500 polls of 2 ms).
constexpr os::DWORD SLOW_WRITER_PAUSE_MS = 200;

// True only when one WriteFile call took the whole buffer; a short write counts as failure.
bool write(os::HANDLE pipe, const void* bytes, std::size_t size) {
    os::DWORD count = 0;
    return os::WriteFile(pipe, bytes, static_cast<os::DWORD>(size), &count, nullptr) && count == size;
}

// Needs exactly four matching bytes from a single read; a short read, other bytes or a closed pipe
// give false, which deliver turns into Unacknowledged.
bool readAcknowledgement(os::HANDLE pipe) {
    char answer[sizeof ACKNOWLEDGEMENT] = {};
    os::DWORD count = 0;
    return os::ReadFile(pipe, answer, sizeof answer, &count, nullptr) && count == sizeof answer &&
           std::memcmp(answer, ACKNOWLEDGEMENT, sizeof answer) == 0;
}

// Blocks until the tray ends the connection: a stalled agent holds it while the tray waits.
void holdUntilTheTrayLetsGo(os::HANDLE pipe) {
    char byte = 0;
    os::DWORD count = 0;
    // Reads and drops one byte at a time; it stops on a failed or zero-byte read, which is what
    // the tray ending the connection produces.
    while (os::ReadFile(pipe, &byte, 1, &count, nullptr) && count > 0) {
    }
}

}  // namespace

// Puts the name in the local pipe namespace: channel "X" opens \\.\pipe\X.
FaultyAgentWriter::FaultyAgentWriter(const std::wstring& channelName) : path_(L"\\\\.\\pipe\\" + channelName) {}

Outcome FaultyAgentWriter::deliver(const std::vector<std::uint8_t>& message, Fault fault) {
    const auto deadline = std::chrono::steady_clock::now() + CONNECT_DEADLINE;
    os::UniqueKernelHandle pipe;
    // Each round waits for a free instance and then opens it; a failed wait or open leaves pipe
    // empty and the loop goes round again.
    for (;;) {
        if (os::WaitNamedPipeW(path_.c_str(), os::NMPWAIT_USE_DEFAULT_WAIT))
            pipe.reset(os::CreateFileW(path_.c_str(), os::GENERIC_READ | os::GENERIC_WRITE, 0, nullptr, os::OPEN_EXISTING,
                                       0, nullptr));
        if (pipe) break;
        if (std::chrono::steady_clock::now() > deadline) return Outcome::NotDelivered;
        // The round that passes the deadline returns before this, so it is not counted as a retry.
        ++connectRetries_;
        // The tray makes its pipe anew after a failed acknowledgement; there is nothing to wait on
        // until the name is back.
        if (os::GetLastError() == os::ERROR_FILE_NOT_FOUND) os::Sleep(1);
    }
    switch (fault) {
    // Returns before writing any byte.
    case Fault::EmptyDisconnect:
        return Outcome::NotDelivered;
    case Fault::StalledWriter:
        holdUntilTheTrayLetsGo(pipe.get());
        return Outcome::NotDelivered;
    case Fault::SlowWriter:
        os::Sleep(SLOW_WRITER_PAUSE_MS);
        break;
    default:
        break;
    }
    // A fault that gets here sends the whole message; a partial write still counts as
    // NotDelivered.
    if (!write(pipe.get(), message.data(), message.size())) return Outcome::NotDelivered;
    // Returns without reading, so the tray's "OK" goes unread.
    if (fault == Fault::DisconnectBeforeAck) return Outcome::Unacknowledged;
    if (!readAcknowledgement(pipe.get())) return Outcome::Unacknowledged;
    // The tray's "OK" was read, so the tray took the message, but the agent's answer is never
    // sent.
    if (fault == Fault::AckDropped) return Outcome::Acknowledged;
    if (fault == Fault::StalledBeforeAck) {
        holdUntilTheTrayLetsGo(pipe.get());
        return Outcome::Acknowledged;
    }
    // The answer's result is ignored: the outcome already rests on the tray's "OK" having arrived.
    write(pipe.get(), ACKNOWLEDGEMENT, sizeof ACKNOWLEDGEMENT);
    return Outcome::Acknowledged;
}

}  // namespace soak
