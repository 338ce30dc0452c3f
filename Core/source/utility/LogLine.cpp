#include "utility/LogLine.h"

#include <boost/format.hpp>
#include <cstdio>

#include "os/TimeZone.h"
#include "utility/LogLevels.h"

namespace vq {

namespace {
constexpr std::size_t TIMEZONE_LINE_BUFFER = 100;
}

std::wstring composeLogLine(const LogRecord& record, std::uint32_t lineNumber, std::uint32_t processId,
                            const std::wstring& version) {
    return (boost::wformat(L"%s [%u] %s R\nPID:%u,TID:%u,%s:%s\n") % record.timeText % lineNumber % version %
            processId % record.threadId % nameLogBits(record.levelWord, record.categoryWord) % record.message)
        .str();
}

std::string formatTimezoneLine() {
    const os::TimeZoneState zone = os::currentTimeZone();
    const int daylight = zone.daylightInForce ? 1 : 0;
    const long hours = zone.biasMinutesWest / 60 - daylight;
    const char* name = (daylight ? zone.daylightName : zone.standardName).c_str();
    char line[TIMEZONE_LINE_BUFFER];
    if (hours > 0)
        std::snprintf(line, sizeof line, "Current timezone is (GMT-0%ld:00) %s\n", hours, name);
    else if (hours == 0)
        std::snprintf(line, sizeof line, "Current timezone is (GMT) %s\n", name);
    else
        std::snprintf(line, sizeof line, "Current timezone is (GMT+0%ld:00) %s\n", -hours, name);
    return line;
}

}  // namespace vq
