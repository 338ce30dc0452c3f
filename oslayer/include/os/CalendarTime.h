#pragma once
// The C runtime's 64-bit calendar functions (_mktime64, _gmtime64, _localtime64, _tzset with
// _timezone). They cover the instants from 1970-01-01 00:00:00 to 3000-12-31 23:59:59 UTC, as the
// runtime's do, and refuse every other instant rather than hand out a time from another calendar
// routine. The local zone is the process's TZ, read anew at each call.
#include <cstdint>
#include <ctime>

namespace os {

// 3000-12-31 23:59:59 UTC, the last instant the runtime's 64-bit functions take.
constexpr std::int64_t MAX_TIME64 = 32535215999;

// Reads `local` as local time (tm_isdst -1: the zone decides; 0: standard time; 1: daylight time),
// normalises it in place with the daylight-saving flag set, and returns its seconds since 1970;
// -1 when the instant lies outside the range.
std::int64_t mktime64(std::tm& local);
// The instant as UTC / as local time; false (and `out` untouched) outside the range.
bool gmtime64(std::int64_t time, std::tm& out);
bool localtime64(std::int64_t time, std::tm& out);
// The zone's standard-time bias: seconds to add to local standard time to get UTC (_timezone
// after _tzset).
long timezoneBiasSeconds();

}  // namespace os
