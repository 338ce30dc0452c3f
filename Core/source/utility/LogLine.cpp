/*
 * Formats a log record into its two-line text and builds the narrow line that names the current
 * time zone.
 */
#include "utility/LogLine.h"

#include <cstdio>

#include "os/TimeZone.h"
#include "utility/LogLevels.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {
constexpr std::size_t TIMEZONE_LINE_BUFFER = 100;
}

void composeLogLine(const LogRecord& record, std::uint32_t lineNumber, std::uint32_t processId,
                    const std::wstring& version, std::wstring& line) {
    line.assign(record.timeText);
    line += L" [";
    appendDecimal(line, lineNumber);
    line += L"] ";
    line += version;
    // The line breaks here: PID, TID, level names and message form a second line.
    line += L" R\nPID:";
    appendDecimal(line, processId);
    line += L",TID:";
    appendDecimal(line, record.threadId);
    line += L',';
    appendLogBitNames(line, record.levelWord, record.categoryWord);
    line += L':';
    line += record.message;
    line += L'\n';
}

std::string formatTimezoneLine() {
    const os::TimeZoneState zone = os::currentTimeZone();
    const int daylight = zone.daylightInForce ? 1 : 0;
    // The bias counts minutes west of GMT, so 300 with daylight in force gives 4 and prints
    // "(GMT-04:00)"; -60 without it gives -1 and prints "(GMT+01:00)".
    const long hours = zone.biasMinutesWest / 60 - daylight;
    const char* name = (daylight ? zone.daylightName : zone.standardName).c_str();
    char line[TIMEZONE_LINE_BUFFER];
    // snprintf cuts the text to fit the 100-byte buffer.
    if (hours > 0)
        std::snprintf(line, sizeof line, "Current timezone is (GMT-0%ld:00) %s\n", hours, name);
    else if (hours == 0)
        std::snprintf(line, sizeof line, "Current timezone is (GMT) %s\n", name);
    else
        std::snprintf(line, sizeof line, "Current timezone is (GMT+0%ld:00) %s\n", -hours, name);
    return line;
}

}  // namespace vq
