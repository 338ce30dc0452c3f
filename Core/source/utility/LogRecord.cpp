#include "utility/LogRecord.h"

#include <cstdio>

#include "os/System.h"
#include "os/TimeZone.h"
#include "utility/Clock.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

constexpr const char* WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The part of a time text that stays the same for a whole second: "Www Mmm dd hh:mm:ss" before the
// milliseconds and " yyyy" after them. Records come many to a second, and asking the C library for
// the local time reads the zone anew each time (a look at the zone file); so each thread keeps the
// part it made last, for its second and the zone setting it was made in.
struct SecondText {
    bool made = false;
    std::uint64_t second = 0;
    std::string zone;
    std::wstring clock;
    std::wstring year;
};

const SecondText& secondText(std::uint64_t second) {
    thread_local SecondText last;
    const char* zone = os::zoneSetting();
    if (last.made && last.second == second && last.zone == zone) return last;
    const os::LocalTime local = os::localTime(static_cast<std::int64_t>(second));
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d", WEEKDAYS[local.weekday % 7],
                  MONTHS[(local.month + 11) % 12], local.day, local.hour, local.minute, local.second);
    last.clock = widenBytes(text);
    std::snprintf(text, sizeof text, " %d", local.year);
    last.year = widenBytes(text);
    last.second = second;
    last.zone = zone;
    last.made = true;
    return last;
}

void resetText(std::wstring& text) {
    if (text.capacity() > LogRecordResetFunctor::RECORD_TEXT_KEPT_CAPACITY) {
        std::wstring smaller;
        smaller.reserve(LogRecordResetFunctor::RECORD_TEXT_KEPT_CAPACITY);
        text.swap(smaller);
    } else {
        text.clear();
    }
}

}  // namespace

void LogRecord::set(const std::wstring& text, std::uint32_t level, std::uint32_t category, std::int32_t extraValue) {
    levelWord = level;
    categoryWord = category;
    extra = extraValue;
    message = text;
    time = currentTimeMillis();
    formatLogTime(time, timeText);
    threadId = os::GetCurrentThreadId();
}

void LogRecordResetFunctor::operator()(LogRecord& record) const {
    record.threadId = 0;
    resetText(record.timeText);
    resetText(record.message);
    record.time = 0;
    record.extra = 0;
}

void formatLogTime(std::uint64_t millisecondsSince1970, std::wstring& text) {
    const SecondText& second = secondText(millisecondsSince1970 / 1000);
    text.assign(second.clock);
    text += L'.';
    appendDecimal(text, millisecondsSince1970 % 1000);
    text += second.year;
}

std::wstring formatLogTime(std::uint64_t millisecondsSince1970) {
    std::wstring text;
    formatLogTime(millisecondsSince1970, text);
    return text;
}

}  // namespace vq
