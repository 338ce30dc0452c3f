#include <gtest/gtest.h>

#include "support/ZoneAndClock.h"
#include "os/System.h"
#include "utility/LogRecord.h"

namespace {

// Local time is UTC for these tests; the previous zone and clock come back afterwards.
class LoggerRecord : public ::testing::Test {
protected:
    LoggerRecord() { zoneAndClock.setZone("UTC0"); }

    testsupport::ZoneAndClock zoneAndClock;
};

TEST_F(LoggerRecord, FormatsTimeWithMillisecondsWithoutLeadingZeros) {
    EXPECT_EQ(vq::formatLogTime(1231149723007), L"Mon Jan 05 10:02:03.7 2009");
    EXPECT_EQ(vq::formatLogTime(1231149723070), L"Mon Jan 05 10:02:03.70 2009");
    EXPECT_EQ(vq::formatLogTime(1231149723999), L"Mon Jan 05 10:02:03.999 2009");
    EXPECT_EQ(vq::formatLogTime(1246795200000), L"Sun Jul 05 12:00:00.0 2009");
}

TEST_F(LoggerRecord, SetFillsTimeAndThreadOfTheCaller) {
    zoneAndClock.setClock(1231149723007);
    vq::LogRecord record;
    record.set(L"hello", 0x2, 0x4, 9);
    EXPECT_EQ(record.message, L"hello");
    EXPECT_EQ(record.levelWord, 0x2u);
    EXPECT_EQ(record.categoryWord, 0x4u);
    EXPECT_EQ(record.extra, 9);
    EXPECT_EQ(record.time, 1231149723007u);
    EXPECT_EQ(record.timeText, L"Mon Jan 05 10:02:03.7 2009");
    EXPECT_EQ(record.threadId, os::GetCurrentThreadId());
}

}  // namespace
