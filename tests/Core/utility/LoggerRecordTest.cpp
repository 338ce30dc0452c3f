#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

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

// The C library's own local-time text of the same moment, with the milliseconds after the seconds:
// the form every time text has had.
std::wstring libraryTimeText(std::uint64_t millisecondsSince1970) {
    const auto seconds = static_cast<std::time_t>(millisecondsSince1970 / 1000);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S.", std::localtime(&seconds));
    std::string whole = text + std::to_string(millisecondsSince1970 % 1000);
    std::strftime(text, sizeof text, " %Y", std::localtime(&seconds));
    whole += text;
    return std::wstring(whole.begin(), whole.end());
}

// Each zone in turn, over the same moments: whole seconds and the milliseconds inside them, the
// turn of a year, and the hours around the switches to and from daylight saving time. Records
// come many to a second, and a change of zone between two of them shows at once.
TEST_F(LoggerRecord, TimeTextIsTheCLibrarysLocalTimeInEveryZone) {
    const std::uint64_t moments[] = {
        1231149723007,  // 5 January 2009
        1230767999999,  // the last millisecond of 2008 in UTC
        1236495600000,  // 8 March 2009, 07:00 UTC: daylight saving starts in New York
        1238288400000,  // 29 March 2009, 01:00 UTC: and in Central Europe
        1256432400000,  // 25 October 2009, 01:00 UTC: it ends there
        1257055200000,  // 1 November 2009, 06:00 UTC: and in New York
    };
    for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3", "IST-5:30"}) {
        zoneAndClock.setZone(zone);
        for (std::uint64_t moment : moments) {
            for (std::uint64_t offset = 0; offset < 7200000; offset += 599999) {
                for (std::uint64_t millisecond : {0, 1, 70, 999, 1000, 1001}) {
                    const std::uint64_t time = moment - 3600000 + offset + millisecond;
                    ASSERT_EQ(vq::formatLogTime(time), libraryTimeText(time)) << zone << " at " << time;
                }
            }
        }
    }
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
