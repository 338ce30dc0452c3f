/*
 * Drives the uptime and millisecond clocks from injected tick and wall-clock sources. TearDown
 * clears both sources, so later tests read the real clocks again.
 */
#include "utility/Clock.h"

#include <gtest/gtest.h>

#include "os/System.h"

namespace {

class CoreClocks : public ::testing::Test {
protected:
    void TearDown() override {
        os::setTickCountSource(nullptr);
        os::setWallClockSource(nullptr);
    }
};

// getUptimeSeconds keeps its state in the two in-out arguments. A tick lower than the last counts
// one wrap, and the result is wraps * 4294967 + tick / 1000. After one wrap, tick 1999 gives
// 4294967 + 1 = 4294968.
TEST_F(CoreClocks, UptimeCountsWrapsOfTheTickCount) {
    struct Step {
        std::uint32_t tick;
        std::uint64_t seconds;
        std::uint32_t wraps;
    } steps[] = {
        {4294966000u, 4294966, 0},
        {4294967000u, 4294967, 0},
        {500, 4294967, 1},  // wrapped: 4294967 + 500 / 1000
        {1999, 4294968, 1},
        {1999, 4294968, 1},  // an unchanged tick is no wrap
        {10, 2 * 4294967ull, 2},
    };
    std::uint32_t lastTick = 0, wraps = 0;
    for (const Step& step : steps) {
        os::setTickCountSource([&] { return step.tick; });
        EXPECT_EQ(vq::getUptimeSeconds(lastTick, wraps), step.seconds) << step.tick;
        EXPECT_EQ(lastTick, step.tick);
        EXPECT_EQ(wraps, step.wraps);
    }
}

// Once the source is cleared the runtime clock is read, and the test expects it to lie after the
// fixed value.
TEST_F(CoreClocks, CurrentTimeMillisIsSecondsAndMillisecondsOfTheRuntimeClock) {
    os::setWallClockSource([] { return std::int64_t(1231149723700); });
    EXPECT_EQ(vq::currentTimeMillis(), 1231149723700u);
    EXPECT_EQ(vq::currentTimeMillis(), 1231149723700u);
    os::setWallClockSource(nullptr);
    EXPECT_GT(vq::currentTimeMillis(), 1231149723700u);
}

}  // namespace
