#pragma once
// Times as the user reads them: in local time, written in the user's locale, and the spans the
// pages show them in (the time alone for today, else the date, the full time as tool tip).
#include <cstdint>
#include <string>

#include "foundation/DateTime.h"
#include "os/Types.h"

namespace tray {

// What formatDateTimeText writes: date and time (the time left out at midnight), the time only,
// or the date only.
constexpr std::uint32_t DATE_AND_TIME = 0;
constexpr std::uint32_t TIME_VALUE_ONLY = 0x1;
constexpr std::uint32_t DATE_VALUE_ONLY = 0x2;

// The record's local time in the user's locale, HTML-escaped with `escape`; empty for an empty
// record or one that cannot be written.
std::wstring formatDateTimeText(const DateTime& dateTime, std::uint32_t flags, bool escape);
// The same for a FILETIME in the current zone; message MSG_NOT_AVAILABLE for a FILETIME of 0.
std::wstring formatFileTimeText(const os::FILETIME& fileTime, std::uint32_t flags, bool escape);
// The decimal count of seconds since 1970, written with date and time and not escaped; empty for a
// count outside the times a DateTime holds.
void formatEpochSecondsText(const std::wstring& decimalText, std::wstring& out);
// An ISO date text (DateTime::fromIsoString) written with date and time and escaped; empty when it
// is empty or does not parse.
std::wstring formatIsoDateText(const std::wstring& text);

// Whether both fall on the same local day; false when either is empty.
bool isSameDay(const DateTime& a, const DateTime& b);
bool isSameDayAsFileTime(const os::FILETIME& fileTime, const DateTime& dateTime);

// Appends the span of a time: the time only when it is today, else the date only, with the full
// date and time as its title; both escaped.
void makeDateTimeSpanHtml(const DateTime& dateTime, std::wstring& out);
// The same for a FILETIME; a FILETIME of 0 shows message MSG_NOT_AVAILABLE as text and title.
void makeFileTimeSpanHtml(const os::FILETIME& fileTime, std::wstring& out);

}  // namespace tray
