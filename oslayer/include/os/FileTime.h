#pragma once
// FILETIME's clock: 100-nanosecond ticks since 1601-01-01 (UTC). The one place that knows where the
// host's clock, which counts from 1970, lies on it.
#include <cstdint>

#include "os/Types.h"

namespace os {

constexpr std::uint64_t FILETIME_NANOSECONDS_PER_TICK = 100;
constexpr std::uint64_t FILETIME_TICKS_PER_SECOND = 10000000;
constexpr std::uint64_t FILETIME_TICKS_PER_MILLISECOND = 10000;
// 1970-01-01 (UTC), 11644473600 seconds after 1601-01-01.
constexpr std::uint64_t FILETIME_TICKS_AT_1970 = 11644473600ull * FILETIME_TICKS_PER_SECOND;

// A tick count as the two halves of a FILETIME.
constexpr FILETIME fileTimeOfTicks(std::uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace os
