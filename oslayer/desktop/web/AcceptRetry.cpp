/*
 * Paces retries after failed accepts with a doubling pause, and logs each run of failures only
 * where it starts and where it ends.
 */
#include "AcceptRetry.h"

#include <algorithm>

namespace os::desktop::web {

namespace {
constexpr std::chrono::milliseconds FIRST_PAUSE{20};
constexpr std::chrono::milliseconds LONGEST_PAUSE{1000};
}  // namespace

std::chrono::milliseconds AcceptRetry::failed(const std::string& reason) {
    // The pause after each failure of a run: 20, 40, 80, 160, 320 and 640 ms, then 1000 ms from
    // the seventh failure on, since 1280 passes the cap.
    if (failures_++ == 0) {
        log_(what_ + ": accept failed: " + reason + "; trying again after pauses, logged when it works");
        pause_ = FIRST_PAUSE;
    } else {
        pause_ = std::min(pause_ * 2, LONGEST_PAUSE);
    }
    return pause_;
}

void AcceptRetry::succeeded() {
    if (failures_ != 0) {
        log_(what_ + ": accepting again after " + std::to_string(failures_) + " failed tries");
        failures_ = 0;
    }
}

}  // namespace os::desktop::web
