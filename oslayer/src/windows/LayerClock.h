#pragma once
// The clock the window layer's timers run on: the host's monotonic clock, or the manual clock tests
// move (os/TestClock.h). It never jumps back when a test switches between the two.
#include <cstdint>

namespace os::detail {

// Milliseconds on the layer's clock.
std::int64_t layerClockNow();
// True while the manual clock runs: a waiting thread then sleeps until it is woken, since no host
// time brings a timer due.
bool manualClockRuns();

}  // namespace os::detail
