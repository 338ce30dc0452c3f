/*
 * These tests check the text of log lines. composeLogLine writes a record's two lines into a
 * buffer: the time, record number and version, then PID, TID, bit names and message.
 * formatTimezoneLine names the zone and its offset as they stand at a clock set through the
 * fixture.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "support/ZoneAndClock.h"
#include "utility/LogLevels.h"
#include "utility/LogLine.h"

namespace {

class LoggerLine : public ::testing::Test {
protected:
    // The zone is set before the clock, so the offset is worked out for that moment in that zone.
    void zoneAt(const char* tz, std::int64_t millisecondsSince1970) {
        zoneAndClock_.setZone(tz);
        zoneAndClock_.setClock(millisecondsSince1970);
    }

private:
    testsupport::ZoneAndClock zoneAndClock_;
};

constexpr std::int64_t WINTER = 1231149723007;  // 5 January 2009
constexpr std::int64_t SUMMER = 1246795200000;  // 5 July 2009

TEST_F(LoggerLine, ComposesTheTwoLinesOfARecord) {
    vq::LogRecord record;
    record.timeText = L"Mon Jan 05 10:02:03.7 2009";
    record.threadId = 5678;
    record.levelWord = vq::LOG_INFO;
    record.message = L"LoggerThread+";
    // The buffer starts with text in it to show that composing replaces its contents.
    std::wstring line = L"what the buffer held before";
    vq::composeLogLine(record, 1, 1234, L"9.0.0.979", line);
    EXPECT_EQ(line, L"Mon Jan 05 10:02:03.7 2009 [1] 9.0.0.979 R\nPID:1234,TID:5678,INFO:LoggerThread+\n");
    record.levelWord = 0;
    record.message = L"no bits, 100% plain";
    // The largest 32-bit record number is printed in full, and a level of 0 leaves the names empty
    // before the colon.
    vq::composeLogLine(record, 4294967295u, 1, L"9.0.0.979", line);
    EXPECT_EQ(line, L"Mon Jan 05 10:02:03.7 2009 [4294967295] 9.0.0.979 R\nPID:1,TID:5678,:no bits, 100% plain\n");
}

TEST_F(LoggerLine, NamesTheZoneAsItIsNow) {
    struct Case {
        const char* tz;
        std::int64_t now;
        const char* line;
    };
    // The POSIX offset sign is inverted in the output, so EST5 shows GMT-05:00. In IST-5:30 only
    // the hours reach the line. A zone with daylight saving shows its summer name and offset at
    // the summer clock.
    for (const Case& c : {Case{"UTC0", WINTER, "Current timezone is (GMT) UTC\n"},
                          Case{"EST5", WINTER, "Current timezone is (GMT-05:00) EST\n"},
                          Case{"CET-1", WINTER, "Current timezone is (GMT+01:00) CET\n"},
                          Case{"XXX-10", WINTER, "Current timezone is (GMT+010:00) XXX\n"},
                          Case{"IST-5:30", WINTER, "Current timezone is (GMT+05:00) IST\n"},
                          // A zone with daylight saving time: its winter and its summer.
                          Case{"EST5EDT,M3.2.0,M11.1.0", WINTER, "Current timezone is (GMT-05:00) EST\n"},
                          Case{"EST5EDT,M3.2.0,M11.1.0", SUMMER, "Current timezone is (GMT-04:00) EDT\n"},
                          Case{"GMT0BST,M3.5.0/1,M10.5.0", SUMMER, "Current timezone is (GMT+01:00) BST\n"}}) {
        SCOPED_TRACE(c.tz);
        zoneAt(c.tz, c.now);
        EXPECT_EQ(vq::formatTimezoneLine(), c.line);
    }
}

}  // namespace
