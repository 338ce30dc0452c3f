#pragma once
// What one writer of the command device delivered: the agent takes exactly one challenge record of
// 22 bytes and then one command record per open of the device. The records' layout is read here
// from the bytes, apart from the senders' framing code.
#include <cstdint>
#include <string>
#include <vector>

#include "agent/ChallengeCheck.h"
#include "os/Types.h"

namespace agent {

struct Delivery {
    bool complete = false;  // a challenge record and a command record, and nothing more
    std::string problem;    // why not, when not
    Authenticator authenticator{};
    std::vector<std::uint8_t> command;  // the command record's body
};

// Reads a writer (a handle from AcceptDeviceWriter) until it closes.
Delivery readDelivery(os::HANDLE writer);

}  // namespace agent
