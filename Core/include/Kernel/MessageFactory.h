#pragma once
// Builds the message object of the right class from the bytes of one message received from the
// agent, fully read, or nothing.
#include <cstdint>
#include <memory>

#include "Kernel/AgentMessages.h"
#include "Kernel/Container.h"
#include "Kernel/StatusFamilies.h"

namespace vq {

// The message in `bytes` (only the first `length` of them are looked at, and never changed), or
// null when its header cannot be read, its type or family status is unknown, its version is one
// its class cannot read, or it is shorter than its fields. Keeps no state between calls.
std::unique_ptr<Container> createMessage(const std::uint8_t* bytes, std::uint32_t length);

// The unread member of a family that the status byte in `bytes` selects, or null.
std::unique_ptr<TrusteeChangedMsgStruct> createTrusteeMessage(const std::uint8_t* bytes,
                                                              std::uint32_t length);
std::unique_ptr<RIDChangedMsgStruct> createRidMessage(const std::uint8_t* bytes,
                                                      std::uint32_t length);
std::unique_ptr<PIDChangedMsgStruct> createPidMessage(const std::uint8_t* bytes,
                                                      std::uint32_t length);
std::unique_ptr<SoftwareUpdateCommandStruct> createSoftwareUpdateMessage(const std::uint8_t* bytes,
                                                                         std::uint32_t length);

}  // namespace vq
