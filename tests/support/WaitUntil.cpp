/*
 * Polls a condition every 10 ms, with or without a deadline. The assertion form wraps the bool
 * form and calls `describe` only when the wait runs out.
 */
#include "support/WaitUntil.h"

#include <thread>

namespace testsupport {

namespace {

constexpr std::chrono::milliseconds POLL_INTERVAL{10};

}  // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline is checked, so even a zero timeout looks at it
    // once. The last look can come up to one poll interval after the deadline.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return true;
}

void waitWithoutDeadline(const std::function<bool()>& condition) {
    while (!condition()) std::this_thread::sleep_for(POLL_INTERVAL);
}

::testing::AssertionResult waitUntil(const std::function<bool()>& condition,
                                     const std::function<std::string()>& describe,
                                     std::chrono::milliseconds timeout) {
    if (waitUntil(condition, timeout)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << timeout.count() << " ms; last saw: " << describe();
}

}  // namespace testsupport
