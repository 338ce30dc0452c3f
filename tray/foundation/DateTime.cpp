/*
 * Turns each form of time the record takes in into one instant, and writes that instant back
 * through format texts. Each setter clears the record and ends in setInstant. setInstant fills the
 * UTC and local breakdowns and the local offset from the 64-bit seconds, then marks the record
 * non-empty. setFromUtcOffset also keeps the wall time and offset as written. format walks a
 * format text and hands each %token% to writeToken with the chosen breakdown and offset, and
 * toText picks between the written and the local breakdown.
 */
#include "foundation/DateTime.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "foundation/CivilCalendar.h"
#include "os/CalendarTime.h"

namespace tray {

namespace {

// Rounding can reach 1000: a fraction of 0.9996 gives floor(999.6 + 0.5) = 1000, which
// getMilliseconds caps to this.
constexpr std::int64_t MOST_MILLISECONDS = 999;
// Daylight saving counts as one fixed hour whenever the runtime marks the local time as in
// daylight saving.
constexpr int DAYLIGHT_SAVING_MINUTES = 60;

[[noreturn]] void conversionError() { throw std::logic_error("Conversion error"); }

// Minutes east of UTC of local time, with or without daylight saving.
int localOffsetMinutes(const std::tm& local) {
    // The bias is taken as seconds west of UTC, so a bias of -3600 with daylight saving in force
    // gives 60 - (-60) = 120 minutes east.
    return (local.tm_isdst > 0 ? DAYLIGHT_SAVING_MINUTES : 0) - static_cast<int>(os::timezoneBiasSeconds() / 60);
}

}  // namespace

void DateTime::clear() {
    // An empty record already holds the default values, because setInstant writes fields only
    // after both conversions succeed and sets empty_ false in the same run.
    if (empty_) return;
    *this = DateTime();
}

void DateTime::setInstant(std::int64_t time, double fraction) {
    std::tm utc{};
    std::tm local{};
    // Both breakdowns are made before any field is written, so an instant out of range throws and
    // leaves the record as the setter cleared it.
    if (!os::gmtime64(time, utc) || !os::localtime64(time, local)) conversionError();
    utc_ = utc;
    local_ = local;
    time_ = time;
    localOffset_ = static_cast<std::int16_t>(localOffsetMinutes(local));
    fraction_ = fraction;
    empty_ = false;
}

void DateTime::setFromUtcOffset(const std::tm& given, int offsetMinutes, double fraction) {
    clear();
    std::tm wall = withWeekAndYearDay(given);
    wall.tm_isdst = 0;
    // The wall time is read as if it were UTC, then the offset is taken off. For example, 10:00 at
    // +02:00 (offset 120) becomes 10:00 less 7200 seconds, which is 08:00 UTC.
    setInstant(secondsAsUtc(wall) - static_cast<std::int64_t>(offsetMinutes) * 60, fraction);
    hasOffset_ = true;
    givenOffset_ = static_cast<std::int16_t>(offsetMinutes);
    // Kept after setInstant so that toText writes the time as it came, with its own offset rather
    // than the local zone.
    given_ = wall;
}

void DateTime::setFromLocal(const std::tm& local, double fraction) {
    clear();
    std::tm wall = local;
    // The value -1 lets mktime decide from the zone whether daylight saving applies to this wall
    // time.
    wall.tm_isdst = -1;
    const std::int64_t time = os::mktime64(wall);
    // A negative result is refused, whether it is mktime's failure value or an instant before
    // 1970.
    if (time < 0) conversionError();
    setInstant(time, fraction);
}

void DateTime::setFromTime64(std::int64_t time, double fraction) {
    clear();
    setInstant(time, fraction);
}

void DateTime::setFromUtc(const std::tm& utc, double fraction) { setFromTime64(secondsAsUtc(utc), fraction); }

void DateTime::setFromSystemTime(const os::SYSTEMTIME& utc) {
    std::tm parts{};
    parts.tm_year = utc.wYear - 1900;
    parts.tm_mon = utc.wMonth - 1;
    parts.tm_mday = utc.wDay;
    parts.tm_hour = utc.wHour;
    parts.tm_min = utc.wMinute;
    parts.tm_sec = utc.wSecond;
    // The milliseconds become the fraction, so 250 gives 0.25; the day of the week is not read.
    setFromUtc(parts, utc.wMilliseconds * 0.001);
}

void DateTime::requireTime() const {
    if (empty_) throw std::logic_error("Datetime object cannot be empty");
}

std::int64_t DateTime::getMilliseconds() const {
    requireTime();
    // requireTime comes first, so an empty record throws instead of giving 0.
    return std::min(static_cast<std::int64_t>(std::floor(fraction_ * 1000 + 0.5)), MOST_MILLISECONDS);
}

namespace {

os::SYSTEMTIME systemTimeOf(const std::tm& time, std::int64_t milliseconds) {
    // Zero-initialised, which leaves wDayOfWeek at 0.
    os::SYSTEMTIME out{};
    out.wYear = static_cast<os::WORD>(time.tm_year + 1900);
    out.wMonth = static_cast<os::WORD>(time.tm_mon + 1);
    out.wDay = static_cast<os::WORD>(time.tm_mday);
    out.wHour = static_cast<os::WORD>(time.tm_hour);
    out.wMinute = static_cast<os::WORD>(time.tm_min);
    out.wSecond = static_cast<os::WORD>(time.tm_sec);
    out.wMilliseconds = static_cast<os::WORD>(milliseconds);
    return out;
}

// One %token% of the format; false for a token it does not know.
bool writeToken(std::wostringstream& out, const std::wstring& token, const std::tm& time, int offsetMinutes,
                const DateTime& record) {
    // A wide token is padded to `width` with the '0' fill that format sets, and a narrow one is
    // written bare: month 3 gives "03" for MM and "3" for M. YYYY has no narrow form and no
    // padding.
    struct Field {
        const wchar_t* wide;
        const wchar_t* narrow;
        int width;
        std::int64_t value;
    };
    // WW counts Sunday as 1, and dd counts the day of the year from 1.
    const Field fields[] = {
        {L"YYYY", nullptr, 0, time.tm_year + 1900},
        {L"MM", L"M", 2, time.tm_mon + 1},
        {L"DD", L"D", 2, time.tm_mday},
        {L"WW", L"W", 2, time.tm_wday + 1},
        {L"dd", L"d", 2, time.tm_yday + 1},
        {L"hh", L"h", 2, time.tm_hour},
        {L"mm", L"m", 2, time.tm_min},
        {L"ss", L"s", 2, time.tm_sec},
    };
    for (const Field& field : fields) {
        if (token == field.wide) {
            out << std::setw(field.width) << field.value;
            return true;
        }
        if (field.narrow != nullptr && token == field.narrow) {
            out << field.value;
            return true;
        }
    }
    if (token == L"mss" || token == L"ms") {
        // mss pads to three digits and ms does not, so 7 milliseconds give "007" and "7".
        out << std::setw(token == L"mss" ? 3 : 0) << record.getMilliseconds();
        return true;
    }
    if (token == L"tz") {
        // An offset of 0 is written "Z". An offset of -330 minutes gives "-05:30", from 330 / 60 =
        // 5 and 330 % 60 = 30.
        if (offsetMinutes == 0) {
            out << L'Z';
        } else {
            const int magnitude = std::abs(offsetMinutes);
            out << (offsetMinutes < 0 ? L'-' : L'+') << std::setw(2) << magnitude / 60 << L':' << std::setw(2)
                << magnitude % 60;
        }
        return true;
    }
    return false;
}

}  // namespace

os::SYSTEMTIME DateTime::toSystemTimeUtc() const { return systemTimeOf(utc_, getMilliseconds()); }

os::SYSTEMTIME DateTime::toSystemTimeLocal() const { return systemTimeOf(local_, getMilliseconds()); }

std::wstring DateTime::format(const wchar_t* formatText, const std::tm& time, int offsetMinutes) const {
    requireTime();
    if (formatText == nullptr) throw std::logic_error("fmt parameter cannot be null");
    std::wostringstream out;
    out.fill(L'0');
    for (const wchar_t* at = formatText; *at != L'\0'; ++at) {
        if (*at != L'%') {
            out << *at;
            continue;
        }
        // This escape is tested only at a "%" that starts a field. In EVENT_LOG_FORMAT, the "%%"
        // inside "%mss%%tz%" is a token's closing "%" followed by the opening "%" of tz.
        if (at[1] == L'%') {
            out << L'%';
            ++at;
            continue;
        }
        const wchar_t* close = std::wcschr(at + 1, L'%');
        // An unclosed "%" or a token that writeToken does not know throws, and the text written so
        // far is dropped with the stream.
        if (close == nullptr || !writeToken(out, std::wstring(at + 1, close), time, offsetMinutes, *this))
            throw std::logic_error("fmt parameter is invalid");
        // The loop's increment steps past the closing "%".
        at = close;
    }
    return out.str();
}

std::wstring DateTime::toText(const wchar_t* formatText) const {
    return hasOffset_ ? format(formatText, given_, givenOffset_) : format(formatText, local_, localOffset_);
}

}  // namespace tray
