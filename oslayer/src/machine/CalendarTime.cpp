// The C runtime's 64-bit calendar functions on the host's time functions (CalendarTime.h).
#include "os/CalendarTime.h"

#include <time.h>

namespace os {

namespace {

bool inRange(std::int64_t time) { return time >= 0 && time <= MAX_TIME64; }

}  // namespace

std::int64_t mktime64(std::tm& local) {
    tzset();  // mktime alone may keep the zone of its first use, not the current TZ
    std::tm normalised = local;
    const std::int64_t time = mktime(&normalised);
    if (!inRange(time)) return -1;
    local = normalised;
    return time;
}

bool gmtime64(std::int64_t time, std::tm& out) {
    if (!inRange(time)) return false;
    const time_t when = static_cast<time_t>(time);
    return gmtime_r(&when, &out) != nullptr;
}

bool localtime64(std::int64_t time, std::tm& out) {
    if (!inRange(time)) return false;
    tzset();
    const time_t when = static_cast<time_t>(time);
    return localtime_r(&when, &out) != nullptr;
}

long timezoneBiasSeconds() {
    tzset();
    return timezone;
}

}  // namespace os
