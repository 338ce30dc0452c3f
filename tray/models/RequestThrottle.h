#pragma once
// The 20-second rule of the list requests: a request still awaited and younger than 20 seconds is
// not sent again. It runs on the monotonic clock, so a wall clock set back cannot hold requests off.
#include <chrono>
#include <functional>

namespace tray {

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// The host's steady clock.
MonotonicClock steadyClock();

class RequestThrottle {
public:
    static constexpr std::chrono::seconds REQUEST_WAIT{20};

    explicit RequestThrottle(MonotonicClock clock = steadyClock()) : clock_(std::move(clock)) {}

    // True while an outstanding request is younger than REQUEST_WAIT.
    bool awaiting(bool requested) const { return requested && clock_() < sentAt_ + REQUEST_WAIT; }
    void markSent() { sentAt_ = clock_(); }

private:
    MonotonicClock clock_;
    std::chrono::steady_clock::time_point sentAt_{};
};

}  // namespace tray
