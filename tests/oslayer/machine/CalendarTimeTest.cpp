/*
 * Tests the 64-bit conversions from time to calendar and back over the range from 0 to MAX_TIME64,
 * in a fixed Central European zone set through ZoneAndClock, and refuses instants outside that
 * range.
 */
#include "os/CalendarTime.h"

#include <gtest/gtest.h>

#include "support/ZoneAndClock.h"

namespace {

TEST(CalendarTime, CoversTheInstantsFrom1970To3000AndRefusesOthers) {
    testsupport::ZoneAndClock zone;
    // One hour ahead of UTC, with summer time from the last Sunday of March to the last Sunday of
    // October at 03:00, so the bias is -3600 seconds.
    zone.setZone("CET-1CEST,M3.5.0,M10.5.0/3");
    std::tm out{};
    EXPECT_TRUE(os::gmtime64(0, out));
    EXPECT_EQ(out.tm_year, 70);
    EXPECT_TRUE(os::gmtime64(os::MAX_TIME64, out));
    // tm_year counts from 1900, so 1100 is the year 3000.
    EXPECT_EQ(out.tm_year, 1100);
    EXPECT_EQ(out.tm_hour, 23);
    for (std::int64_t outside : {std::int64_t{-1}, os::MAX_TIME64 + 1}) {
        EXPECT_FALSE(os::gmtime64(outside, out));
        EXPECT_FALSE(os::localtime64(outside, out));
    }
    EXPECT_TRUE(os::localtime64(1246795200, out));  // 5 July 2009, 12:00 UTC
    EXPECT_EQ(out.tm_hour, 14);
    EXPECT_GT(out.tm_isdst, 0);
    EXPECT_EQ(os::timezoneBiasSeconds(), -3600);

    std::tm local{};
    local.tm_year = 109;
    local.tm_mon = 6;
    local.tm_mday = 5;
    local.tm_hour = 14;
    local.tm_isdst = -1;
    // With tm_isdst at -1, mktime64 decides for itself that summer time applies and writes that
    // back into the struct.
    EXPECT_EQ(os::mktime64(local), 1246795200);
    EXPECT_GT(local.tm_isdst, 0);
    std::tm early{};
    early.tm_year = 70;
    early.tm_mday = 1;
    early.tm_isdst = -1;  // midnight in CET is 23:00 UTC of the day before 1970
    EXPECT_EQ(os::mktime64(early), -1);
}

}  // namespace
