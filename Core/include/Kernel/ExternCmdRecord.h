#pragma once
// The unit written to the agent's command device: a 16-bit kind, a 16-bit zero and the 16-bit length
// of the body, all little-endian, then the body. Per open of the device a sender writes one
// challenge record, whose body is the 16-byte authenticator, and then one command record, whose body
// is the packed command.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

struct ExternCmdRecord {
    static constexpr std::uint16_t CHALLENGE = 1;
    static constexpr std::uint16_t COMMAND = 2;
    static constexpr std::size_t HEAD_BYTES = 6;
    static constexpr std::size_t MAX_BYTES = 0x10000;
    static constexpr std::size_t MAX_BODY_BYTES = MAX_BYTES - HEAD_BYTES;
    static constexpr std::size_t AUTHENTICATOR_BYTES = 16;

    // The record of `length` body bytes (at most MAX_BODY_BYTES).
    static std::vector<std::uint8_t> frame(std::uint16_t kind, const std::uint8_t* body, std::size_t length);
};

}  // namespace vq
