#pragma once
// The process's time zone (TZ) and wall clock, set for one test; the previous zone and the
// system's clock come back when the object goes.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "os/System.h"

namespace testsupport {

class ZoneAndClock {
public:
    ZoneAndClock() {
        if (const char* zone = std::getenv("TZ")) savedZone_ = zone;
    }
    ~ZoneAndClock() {
        os::setWallClockSource(nullptr);
        if (savedZone_)
            setenv("TZ", savedZone_->c_str(), 1);
        else
            unsetenv("TZ");
    }
    ZoneAndClock(const ZoneAndClock&) = delete;
    ZoneAndClock& operator=(const ZoneAndClock&) = delete;

    void setZone(const char* tz) { setenv("TZ", tz, 1); }
    void setClock(std::int64_t millisecondsSince1970) {
        os::setWallClockSource([millisecondsSince1970] { return millisecondsSince1970; });
    }

private:
    std::optional<std::string> savedZone_;
};

}  // namespace testsupport
