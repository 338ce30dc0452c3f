// Arbitrary bytes as a message received from the agent: the factory refuses them or builds a
// message, and whatever it builds can be packed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "Kernel/MessageFactory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        return 0;
    }
    const auto message = vq::createMessage(data, static_cast<std::uint32_t>(size));
    if (message != nullptr && message->pack() == 0) {
        std::abort();
    }
    return 0;
}
