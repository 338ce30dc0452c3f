#pragma once
// The agent's side of the tray program's user-interface channel, with the faults a sick or slow
// agent brings: per message it connects to the tray's pipe, writes the packed message, reads the
// tray's acknowledgement "OK" and answers with its own, unless its fault says otherwise.
#include <cstdint>
#include <string>
#include <vector>

namespace soak {

enum class Fault {
    None,
    AckDropped,           // reads the tray's "OK" and goes without answering
    SlowWriter,           // connects, and writes only after a pause well within the tray's wait
    StalledWriter,        // connects and never writes: the tray's wait for bytes gives up
    StalledBeforeAck,     // reads the tray's "OK" and then holds the connection: the tray's wait for the answer gives up
    EmptyDisconnect,      // connects and goes at once, without a byte
    DisconnectBeforeAck,  // writes the message and goes before the tray's "OK"
};

enum class Outcome {
    Acknowledged,    // the tray's "OK" came back: the tray took the message
    Unacknowledged,  // the message went whole, but no "OK" came back
    NotDelivered,    // no message went
};

class FaultyAgentWriter {
public:
    explicit FaultyAgentWriter(const std::wstring& channelName);

    // Delivers `message` with `fault`. A busy or re-created pipe is tried again until it takes the
    // connection (at most 30 seconds).
    Outcome deliver(const std::vector<std::uint8_t>& message, Fault fault);

    // How often a connection had to be tried again.
    std::uint64_t connectRetries() const { return connectRetries_; }

private:
    std::wstring path_;
    std::uint64_t connectRetries_ = 0;
};

}  // namespace soak
