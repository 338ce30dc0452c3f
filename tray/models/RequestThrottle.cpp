/*
 * The default clock is a lambda reading std::chrono::steady_clock on every call.
 */
#include "models/RequestThrottle.h"

namespace tray {

MonotonicClock steadyClock() {
    return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace tray
