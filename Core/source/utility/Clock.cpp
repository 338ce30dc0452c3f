/*
 * Gives uptime in seconds from the 32-bit millisecond tick, counting wraps in caller-held state,
 * and wall-clock time in milliseconds.
 */
#include "utility/Clock.h"

#include "os/System.h"

namespace vq {

namespace {
// 2^32 milliseconds in whole seconds, rounded down.
constexpr std::uint64_t SECONDS_PER_TICK_WRAP = 4294967;
}  // namespace

std::uint64_t getUptimeSeconds(std::uint32_t& lastTick, std::uint32_t& wraps) {
    const std::uint32_t tick = os::GetTickCount();
    // A tick below the last one means the counter wrapped, so the wrap count is right only if
    // callers sample at least once per wrap, about every 49.7 days.
    if (tick < lastTick) ++wraps;
    lastTick = tick;
    return wraps * SECONDS_PER_TICK_WRAP + tick / 1000;
}

std::uint64_t currentTimeMillis() {
    os::TimeB now{};
    os::ftime64(now);
    return static_cast<std::uint64_t>(now.time) * 1000 + now.millitm;
}

}  // namespace vq
