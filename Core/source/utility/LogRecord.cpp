#include "utility/LogRecord.h"

#include <cstdio>

#include "os/System.h"
#include "utility/Clock.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

constexpr const char* WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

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
    timeText = formatLogTime(time);
    threadId = os::GetCurrentThreadId();
}

void LogRecordResetFunctor::operator()(LogRecord& record) const {
    record.threadId = 0;
    resetText(record.timeText);
    resetText(record.message);
    record.time = 0;
    record.extra = 0;
}

std::wstring formatLogTime(std::uint64_t millisecondsSince1970) {
    const std::uint64_t seconds = millisecondsSince1970 / 1000;
    const auto milliseconds = static_cast<unsigned short>(millisecondsSince1970 % 1000);
    const os::LocalTime local = os::localTime(static_cast<std::int64_t>(seconds));
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d.%hu %d", WEEKDAYS[local.weekday % 7],
                  MONTHS[(local.month + 11) % 12], local.day, local.hour, local.minute, local.second, milliseconds,
                  local.year);
    return widenBytes(text);
}

}  // namespace vq
