/*
 * Turns DateTime records and FILETIME values into text in the user's locale. It also builds span
 * markup: the short text is the time alone for today or the date alone otherwise, and the span
 * also gets the full date and time. A conversion that throws std::logic_error ends as an empty
 * string, and a zero FILETIME gives the MSG_NOT_AVAILABLE text. The span builders compare against
 * the current time read through ftime64.
 */
#include "foundation/DateDisplay.h"

#include <cwchar>
#include <stdexcept>

#include "foundation/HtmlMarkup.h"
#include "foundation/TrayMessageIds.h"
#include "foundation/TrayTexts.h"
#include "os/FileTime.h"
#include "os/Locale.h"
#include "os/System.h"

namespace tray {

namespace {

// The window framework's text for a time it cannot write.
constexpr const wchar_t* INVALID_DATE_TEXT = L"Invalid DateTime";

bool isZero(const os::FILETIME& fileTime) { return fileTime.dwLowDateTime == 0 && fileTime.dwHighDateTime == 0; }

// A part of the time in the user's locale through one of the locale's calls.
template <class Call>
bool localePart(Call call, const os::SYSTEMTIME& time, std::wstring& out) {
    // The first call, with no buffer, returns the needed length including the terminator. The
    // second call writes the text, and the resize drops the terminator, so a needed length of 11
    // gives 10 characters.
    const int needed = call(os::LOCALE_USER_DEFAULT, 0, &time, nullptr, nullptr, 0);
    if (needed <= 0) return false;
    std::wstring text(static_cast<std::size_t>(needed), L'\0');
    if (call(os::LOCALE_USER_DEFAULT, 0, &time, nullptr, &text[0], needed) <= 0) return false;
    text.resize(static_cast<std::size_t>(needed) - 1);
    out = text;
    return true;
}

// Date and time as a variant date is written: the time alone, the date alone, or both with the
// time left out at midnight.
std::wstring writeLocalTime(const os::SYSTEMTIME& local, std::uint32_t flags) {
    std::wstring date;
    std::wstring time;
    // Any flags other than TIME_VALUE_ONLY want the date. Any flags other than DATE_VALUE_ONLY
    // also want the time, unless the time is exactly 00:00:00.
    const bool midnight = local.wHour == 0 && local.wMinute == 0 && local.wSecond == 0;
    const bool wantsDate = flags != TIME_VALUE_ONLY;
    const bool wantsTime = flags == TIME_VALUE_ONLY || (flags != DATE_VALUE_ONLY && !midnight);
    if ((wantsDate && !localePart(os::GetDateFormatW, local, date)) ||
        (wantsTime && !localePart(os::GetTimeFormatW, local, time)))
        return INVALID_DATE_TEXT;
    if (!wantsTime) return date;
    if (!wantsDate) return time;
    return date + L" " + time;
}

// The FILETIME as a record; a conversion error outside the times a record holds.
DateTime dateTimeOfFileTime(const os::FILETIME& fileTime) {
    const std::uint64_t ticks = (static_cast<std::uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
    // FILETIME counts from 1601, so ticks before 1970 throw; both callers here catch the error.
    if (ticks < os::FILETIME_TICKS_AT_1970) throw std::logic_error("Conversion error");
    const std::uint64_t sinceEpoch = ticks - os::FILETIME_TICKS_AT_1970;
    DateTime record;
    // Whole seconds and the leftover fraction go to setFromTime64 separately. At ten million ticks
    // a second, 15,000,000 ticks give 1 second and 0.5.
    record.setFromTime64(static_cast<std::int64_t>(sinceEpoch / os::FILETIME_TICKS_PER_SECOND),
                         static_cast<double>(sinceEpoch % os::FILETIME_TICKS_PER_SECOND) /
                             static_cast<double>(os::FILETIME_TICKS_PER_SECOND));
    return record;
}

DateTime now() {
    os::TimeB current{};
    os::ftime64(current);
    DateTime record;
    // millitm counts milliseconds, so 250 becomes a fraction of 0.25.
    record.setFromTime64(current.time, current.millitm * 0.001);
    return record;
}

}  // namespace

std::wstring formatDateTimeText(const DateTime& dateTime, std::uint32_t flags, bool escape) {
    // An empty record gives empty text.
    if (dateTime.isEmpty()) return std::wstring();
    try {
        // Rebuilt from its UTC time, as the record's local fields are written only by its setters.
        DateTime copy;
        copy.setFromSystemTime(dateTime.toSystemTimeUtc());
        const std::wstring text = writeLocalTime(copy.toSystemTimeLocal(), flags);
        return escape ? escapeHtml(text, false) : text;
    } catch (const std::logic_error&) {
        return std::wstring();
    }
}

std::wstring formatFileTimeText(const os::FILETIME& fileTime, std::uint32_t flags, bool escape) {
    if (isZero(fileTime)) return loadMessageText(MSG_NOT_AVAILABLE);
    try {
        return formatDateTimeText(dateTimeOfFileTime(fileTime), flags, escape);
    } catch (const std::logic_error&) {
        return std::wstring();
    }
}

void formatEpochSecondsText(const std::wstring& decimalText, std::wstring& out) {
    DateTime record;
    try {
        // wcstoll yields 0 for text without digits, and that 0 goes on as a time like any other
        // value.
        record.setFromTime64(std::wcstoll(decimalText.c_str(), nullptr, 10), 0);
    } catch (const std::logic_error&) {
        out.clear();
        return;
    }
    out = formatDateTimeText(record, DATE_AND_TIME, false);
}

std::wstring formatIsoDateText(const std::wstring& text) {
    if (text.empty()) return text;
    DateTime record;
    try {
        // Text that the record cannot read as an ISO date throws, and the result is empty.
        record.fromIsoString(text);
    } catch (const std::logic_error&) {
        return std::wstring();
    }
    return formatDateTimeText(record, DATE_AND_TIME, true);
}

bool isSameDay(const DateTime& a, const DateTime& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    // Two records are on the same day when their local fields share both the year and the day of
    // the year; an empty record never matches.
    return a.local().tm_year == b.local().tm_year && a.local().tm_yday == b.local().tm_yday;
}

bool isSameDayAsFileTime(const os::FILETIME& fileTime, const DateTime& dateTime) {
    try {
        return isSameDay(dateTimeOfFileTime(fileTime), dateTime);
    } catch (const std::logic_error&) {
        return false;
    }
}

void makeDateTimeSpanHtml(const DateTime& dateTime, std::wstring& out) {
    // Entries from today show only their time and older ones only their date; makeTitledSpan gets
    // that short form first and the full date and time second.
    const bool today = isSameDay(dateTime, now());
    makeTitledSpan(formatDateTimeText(dateTime, today ? TIME_VALUE_ONLY : DATE_VALUE_ONLY, true),
                   formatDateTimeText(dateTime, DATE_AND_TIME, true), out);
}

void makeFileTimeSpanHtml(const os::FILETIME& fileTime, std::wstring& out) {
    if (isZero(fileTime)) {
        // Both texts of the span are the escaped not-available text.
        const std::wstring unknown = escapeHtml(loadMessageText(MSG_NOT_AVAILABLE), false);
        makeTitledSpan(unknown, unknown, out);
        return;
    }
    const bool today = isSameDayAsFileTime(fileTime, now());
    makeTitledSpan(formatFileTimeText(fileTime, today ? TIME_VALUE_ONLY : DATE_VALUE_ONLY, true),
                   formatFileTimeText(fileTime, DATE_AND_TIME, true), out);
}

}  // namespace tray
