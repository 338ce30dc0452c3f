/*
 * Tests the clock layer. The tick count and the wall clock can each be replaced by a callable
 * source, and passing nullptr puts the host's clock back. ftime64 splits milliseconds since 1970
 * into whole seconds and a millisecond part. localTime breaks seconds into calendar fields under
 * the TZ setting. The fixture clears both sources after every test, so a fake value never reaches
 * a later test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "os/System.h"

namespace {

class Clocks : public ::testing::Test {
protected:
    void TearDown() override {
        os::setTickCountSource(nullptr);
        os::setWallClockSource(nullptr);
    }
};

TEST_F(Clocks, TickCountIsReplaceableAndComesBack) {
    // The value is 256 below 2^32, and it must come back unchanged, even this close to the wrap.
    os::setTickCountSource([] { return os::DWORD(0xFFFFFF00u); });
    EXPECT_EQ(os::GetTickCount(), 0xFFFFFF00u);
    os::setTickCountSource(nullptr);
    os::DWORD first = os::GetTickCount();
    os::DWORD second = os::GetTickCount();
    // The subtraction wraps in DWORD, so the check still holds if the real counter passes 2^32
    // between the two reads.
    EXPECT_LT(os::DWORD(second - first), 1000u);  // advances, modulo 2^32
}

TEST_F(Clocks, WallTimeSplitsSecondsAndMilliseconds) {
    struct Case {
        std::int64_t milliseconds;
        std::int64_t seconds;
        std::uint16_t millitm;
    } cases[] = {{1231149723700, 1231149723, 700}, {999, 0, 999}, {-1, -1, 999}};
    for (const Case& c : cases) {
        os::setWallClockSource([&] { return c.milliseconds; });
        os::TimeB now{};
        os::ftime64(now);
        EXPECT_EQ(now.time, c.seconds);
        EXPECT_EQ(now.millitm, c.millitm);
    }
}

TEST_F(Clocks, RealWallTimeIsTheHostsTime) {
    os::TimeB now{};
    os::ftime64(now);
    // The two clocks may be read on either side of a second boundary, hence the tolerance of one.
    EXPECT_LE(std::llabs(now.time - static_cast<std::int64_t>(std::time(nullptr))), 1);
    EXPECT_LT(now.millitm, 1000);
}

TEST_F(Clocks, LocalTimeFollowsTheZone) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    os::LocalTime winter = os::localTime(1231149723);  // 2009-01-05 10:02:03 UTC, a Monday
    EXPECT_EQ(winter.year, 2009);
    EXPECT_EQ(winter.month, 1);
    EXPECT_EQ(winter.day, 5);
    EXPECT_EQ(winter.hour, 11);
    EXPECT_EQ(winter.minute, 2);
    EXPECT_EQ(winter.second, 3);
    EXPECT_EQ(winter.weekday, 1);
    EXPECT_FALSE(winter.daylightSaving);
    EXPECT_EQ(winter.utcOffsetMinutes, 60);

    os::LocalTime summer = os::localTime(1246788000);  // 2009-07-05 10:00:00 UTC
    EXPECT_EQ(summer.hour, 12);
    EXPECT_TRUE(summer.daylightSaving);
    EXPECT_EQ(summer.utcOffsetMinutes, 120);

    setenv("TZ", "UTC0", 1);
    EXPECT_EQ(os::localTime(1231149723).hour, 10);
    unsetenv("TZ");
}

}  // namespace
