// The clocks the system reads: the tick count since start-up and the wall time, both replaceable
// by tests.
#include <time.h>

#include <memory>

#include "os/PlainMutex.h"
#include "os/System.h"

namespace os {

namespace {

struct ClockSources {
    PlainMutex lock;
    std::function<DWORD()> tickCount GUARDED_BY(lock);
    std::function<std::int64_t()> wallClock GUARDED_BY(lock);
};

ClockSources& sources() {
    static ClockSources* instance = new ClockSources;  // outlives statics that still read the clocks
    return *instance;
}

template <class Source>
Source currentSource(Source ClockSources::*member) {
    ClockSources& s = sources();
    PlainLock guard(s.lock);
    return s.*member;
}

template <class Source>
void replaceSource(Source ClockSources::*member, Source source) {
    ClockSources& s = sources();
    PlainLock guard(s.lock);
    s.*member = std::move(source);
}

std::int64_t millisecondsOf(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

DWORD GetTickCount() {
    if (auto source = currentSource(&ClockSources::tickCount)) return source();
    // Windows counts time spent suspended too; the 32-bit count wraps after 49.7 days.
    return static_cast<DWORD>(millisecondsOf(CLOCK_BOOTTIME));
}

void ftime64(TimeB& now) {
    auto source = currentSource(&ClockSources::wallClock);
    std::int64_t milliseconds = source ? source() : millisecondsOf(CLOCK_REALTIME);
    std::int64_t seconds = milliseconds / 1000;
    std::int64_t rest = milliseconds % 1000;
    if (rest < 0) {  // before 1970: the millisecond part stays positive
        rest += 1000;
        --seconds;
    }
    now.time = seconds;
    now.millitm = static_cast<std::uint16_t>(rest);
}

LocalTime localTime(std::int64_t secondsSince1970) {
    time_t when = static_cast<time_t>(secondsSince1970);
    tm parts{};
    tzset();  // localtime_r alone would keep the zone of its first use, not the current TZ
    localtime_r(&when, &parts);
    LocalTime local{};
    local.year = parts.tm_year + 1900;
    local.month = parts.tm_mon + 1;
    local.day = parts.tm_mday;
    local.hour = parts.tm_hour;
    local.minute = parts.tm_min;
    local.second = parts.tm_sec;
    local.weekday = parts.tm_wday;
    local.daylightSaving = parts.tm_isdst > 0;
    local.utcOffsetMinutes = parts.tm_gmtoff / 60;
    return local;
}

void setTickCountSource(std::function<DWORD()> source) { replaceSource(&ClockSources::tickCount, std::move(source)); }

void setWallClockSource(std::function<std::int64_t()> millisecondsSince1970) {
    replaceSource(&ClockSources::wallClock, std::move(millisecondsSince1970));
}

}  // namespace os
