#pragma once
// A monotonic clock that moves only when the test moves it.
#include <chrono>
#include <memory>

#include "models/RequestThrottle.h"

namespace traytest {

class ManualClock {
public:
    tray::MonotonicClock clock() const {
        auto now = now_;
        return [now] { return *now; };
    }
    void advance(std::chrono::milliseconds by) { *now_ += by; }

private:
    std::shared_ptr<std::chrono::steady_clock::time_point> now_ =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::hours(1000));
};

}  // namespace traytest
