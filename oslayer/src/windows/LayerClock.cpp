/*
 * Keeps the layer's millisecond clock in one process-wide state: either the host's monotonic time
 * plus an offset, or a manual time that tests set and advance. useManualClock freezes the clock at
 * its current reading and routes GetTickCount through manualTickCount. advanceManualClock moves
 * the manual time forward, and useHostClock sets the offset so host time continues from the manual
 * reading. Each switch and each move wakes every thread queue so that waiting threads recompute
 * their timeouts.
 */
#include "windows/LayerClock.h"

#include <time.h>

#include "os/PlainMutex.h"
#include "os/System.h"
#include "os/TestClock.h"
#include "windows/ThreadQueues.h"

namespace os {

namespace {

std::int64_t hostMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds become milliseconds and the nanoseconds are truncated: 2 s plus 500000000 ns
    // gives 2500.
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct ClockState {
    PlainMutex lock;
    bool manual GUARDED_BY(lock) = false;
    std::int64_t manualNow GUARDED_BY(lock) = 0;
    // Added to the host's clock, so the layer's clock goes on from where the manual clock stood.
    std::int64_t hostOffset GUARDED_BY(lock) = 0;
    // GetTickCount under the manual clock: the count the test gave, plus the time moved since.
    DWORD tickBase GUARDED_BY(lock) = 0;
    std::int64_t manualStart GUARDED_BY(lock) = 0;
};

ClockState& clockState() {
    static ClockState* state = new ClockState;  // outlives statics that still read the clock
    return *state;
}

std::int64_t nowLocked(ClockState& state) REQUIRES(state.lock) {
    return state.manual ? state.manualNow : hostMilliseconds() + state.hostOffset;
}

DWORD manualTickCount() {
    ClockState& state = clockState();
    PlainLock guard(state.lock);
    // For example, tickBase 1000, manualStart 50000 and manualNow 50250 give 1250; the count wraps
    // as a DWORD.
    return static_cast<DWORD>(state.tickBase + (state.manualNow - state.manualStart));
}

}  // namespace

namespace detail {

std::int64_t layerClockNow() {
    ClockState& state = clockState();
    PlainLock guard(state.lock);
    return nowLocked(state);
}

bool manualClockRuns() {
    ClockState& state = clockState();
    PlainLock guard(state.lock);
    return state.manual;
}

}  // namespace detail

void useManualClock(DWORD tickCount) {
    ClockState& state = clockState();
    {
        PlainLock guard(state.lock);
        // The clock is read before the manual flag is set, so the manual clock starts exactly
        // where the current clock stands.
        state.manualNow = nowLocked(state);
        state.manualStart = state.manualNow;
        state.tickBase = tickCount;
        state.manual = true;
    }
    setTickCountSource(&manualTickCount);
    detail::wakeEveryThreadQueue();
}

void advanceManualClock(DWORD milliseconds) {
    ClockState& state = clockState();
    {
        PlainLock guard(state.lock);
        // Advancing is ignored while the host clock runs.
        if (!state.manual) return;
        state.manualNow += milliseconds;
    }
    detail::wakeEveryThreadQueue();
}

void useHostClock() {
    ClockState& state = clockState();
    {
        PlainLock guard(state.lock);
        if (!state.manual) return;
        // For example, manualNow 9000 and host time 4000 give an offset of 5000, so the next
        // reading of 4000 + 5000 continues at 9000.
        state.hostOffset = state.manualNow - hostMilliseconds();
        state.manual = false;
    }
    setTickCountSource(nullptr);
    detail::wakeEveryThreadQueue();
}

}  // namespace os
