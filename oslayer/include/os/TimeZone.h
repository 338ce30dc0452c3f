#pragma once
// The C runtime's time-zone state, as its _tzset leaves it, for the one line of the log that names
// the zone.
#include <string>

namespace os {

struct TimeZoneState {
    long biasMinutesWest;      // of local standard time: UTC = local standard time + bias
    bool daylightInForce;      // at the current wall-clock time (System.h's clock)
    std::string standardName;  // e.g. "EST"
    std::string daylightName;  // e.g. "EDT"; may be empty
};

// Reads the zone anew at each call, so a change of TZ takes effect.
TimeZoneState currentTimeZone();

// The zone the process is set to (the TZ variable; empty when it is unset), valid until the
// setting changes. A caller that keeps local times it made compares it to learn that the zone has
// changed since; the host's own zone file, read when TZ is unset, is not looked at.
const char* zoneSetting();

}  // namespace os
