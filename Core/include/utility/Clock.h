#pragma once
// The two clocks of the core library: uptime in seconds across the tick count's wrap, and the wall
// clock in milliseconds.
#include <cstdint>

namespace vq {

// Whole seconds since the system started, from GetTickCount. The caller keeps the last tick count
// seen and the number of wraps, and must call at least once every 49.7 days for the wrap count to
// stay right: a tick count below the last one counts one wrap.
std::uint64_t getUptimeSeconds(std::uint32_t& lastTick, std::uint32_t& wraps);

// Milliseconds since 1 January 1970 (UTC), as the runtime's clock gives them: two calls in the same
// millisecond return the same value.
std::uint64_t currentTimeMillis();

}  // namespace vq
