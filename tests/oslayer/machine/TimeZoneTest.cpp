/*
 * Tests currentTimeZone and zoneSetting. currentTimeZone reports the standard bias in minutes west
 * of UTC, the zone's names, and whether daylight saving applies at the wall clock's current time.
 * zoneSetting gives the TZ text in force. The fixture fakes the clock through setWallClockSource
 * and the zone through setenv, and restores both on teardown.
 */
#include "os/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "os/System.h"

namespace {

// Sets TZ and the wall clock for one test and puts both back afterwards.
class ZoneAndClock : public ::testing::Test {
protected:
    void TearDown() override {
        os::setWallClockSource(nullptr);
        if (hadZone_)
            setenv("TZ", zone_.c_str(), 1);
        else
            unsetenv("TZ");
    }
    void set(const char* tz, std::int64_t millisecondsSince1970) {
        setenv("TZ", tz, 1);
        os::setWallClockSource([millisecondsSince1970] { return millisecondsSince1970; });
    }

private:
    // Members are initialized in declaration order, so hadZone_ and zone_ both see saved_. The
    // text is copied into zone_ because the pointer getenv returned may not survive a later
    // setenv.
    const char* saved_ = std::getenv("TZ");
    bool hadZone_ = saved_ != nullptr;
    std::string zone_ = saved_ != nullptr ? saved_ : "";
};

constexpr std::int64_t WINTER_2009 = 1231149723007;  // 5 January 2009
constexpr std::int64_t SUMMER_2009 = 1246795200000;  // 5 July 2009

TEST_F(ZoneAndClock, GivesTheStandardBiasAndWhetherDaylightSavingIsInForceNow) {
    struct Case {
        const char* tz;
        std::int64_t now;
        long bias;
        bool daylight;
        const char* standard;
        const char* summer;
    };
    // POSIX offsets count hours west, so EST5 gives 300 and IST-5:30 gives -330. The bias stays
    // the standard one even while daylight saving is in force.
    for (const Case& c : {Case{"UTC0", WINTER_2009, 0, false, "UTC", ""},
                          Case{"EST5EDT,M3.2.0,M11.1.0", WINTER_2009, 300, false, "EST", "EDT"},
                          Case{"EST5EDT,M3.2.0,M11.1.0", SUMMER_2009, 300, true, "EST", "EDT"},
                          Case{"IST-5:30", SUMMER_2009, -330, false, "IST", ""}}) {
        SCOPED_TRACE(c.tz);
        set(c.tz, c.now);
        os::TimeZoneState state = os::currentTimeZone();
        EXPECT_EQ(state.biasMinutesWest, c.bias);
        EXPECT_EQ(state.daylightInForce, c.daylight);
        EXPECT_EQ(state.standardName, c.standard);
        // An empty summer name means the zone has no daylight name to check.
        if (*c.summer != '\0') {
            EXPECT_EQ(state.daylightName, c.summer);
        }
    }
}

TEST_F(ZoneAndClock, NamesTheZoneTheProcessIsSetTo) {
    set("CET-1CEST,M3.5.0,M10.5.0/3", WINTER_2009);
    EXPECT_STREQ(os::zoneSetting(), "CET-1CEST,M3.5.0,M10.5.0/3");
    set("UTC0", WINTER_2009);
    EXPECT_STREQ(os::zoneSetting(), "UTC0");
    unsetenv("TZ");
    // With TZ unset, the setting is an empty string, not null.
    EXPECT_STREQ(os::zoneSetting(), "");
}

}  // namespace
