#pragma once
// The layer's clock as tests drive it. Timers, message times and GetTickCount read one clock: the
// host's, or a manual one that moves only when a test moves it, so a test of timers runs in no
// real time and sees the same order every run.
#include "os/Types.h"

namespace os {

// From now on the clock stands at `tickCount` and moves only by advanceManualClock. Timers keep
// their due times on the new clock, counted from this moment.
void useManualClock(DWORD tickCount);
// Moves the manual clock on and wakes every thread that waits for a message, so the timers that
// came due give their WM_TIMER. Does nothing while the host's clock runs.
void advanceManualClock(DWORD milliseconds);
// Back to the host's clock.
void useHostClock();

}  // namespace os
