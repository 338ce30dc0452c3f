/*
 * Reports the host's time zone as the C library sees it after localTime, and the raw TZ setting.
 */
#include "os/TimeZone.h"

#include <stdlib.h>
#include <time.h>

#include "os/System.h"

namespace os {

TimeZoneState currentTimeZone() {
    TimeB now{};
    ftime64(now);
    const LocalTime local = localTime(now.time);  // calls tzset, which sets timezone and tzname
    TimeZoneState state;
    // timezone counts seconds west of UTC, so 3600 gives a bias of 60 minutes.
    state.biasMinutesWest = timezone / 60;
    state.daylightInForce = local.daylightSaving;
    // A missing name becomes an empty string.
    state.standardName = tzname[0] != nullptr ? tzname[0] : "";
    state.daylightName = tzname[1] != nullptr ? tzname[1] : "";
    return state;
}

const char* zoneSetting() {
    const char* zone = getenv("TZ");
    // An unset TZ gives an empty string, the same as an empty one.
    return zone != nullptr ? zone : "";
}

}  // namespace os
