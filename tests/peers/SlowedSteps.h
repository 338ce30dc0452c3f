#pragma once
// A peer slowed on purpose, as a busy machine slows it: with KWZ_TEST_PEER_DELAY_MS set to a number
// of milliseconds, a peer waits that long before each of its steps. Run so, a test shows that it
// does not count on its peer keeping pace: what the peer must do before a clock of the product ends,
// the test holds the peer for, or the clock is long and scaled by the time factor.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace testsupport {

constexpr const char* PEER_DELAY_VARIABLE = "KWZ_TEST_PEER_DELAY_MS";

// The delay the environment asks for; none when the variable is missing or not a whole number.
inline std::chrono::milliseconds peerStepDelay() {
    const char* text = std::getenv(PEER_DELAY_VARIABLE);
    if (text == nullptr) return std::chrono::milliseconds(0);
    try {
        std::size_t used = 0;
        const long milliseconds = std::stol(text, &used);
        if (used != std::string(text).size() || milliseconds < 0) return std::chrono::milliseconds(0);
        return std::chrono::milliseconds(milliseconds);
    } catch (const std::exception&) {
        return std::chrono::milliseconds(0);
    }
}

// Called by a peer before each of its steps.
inline void delayPeerStep() {
    static const std::chrono::milliseconds delay = peerStepDelay();
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
}

}  // namespace testsupport
