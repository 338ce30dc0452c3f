/*
 * Converts broken-down std::tm times to seconds and day counts since 1970-01-01 with integer
 * arithmetic only, so no time zone or runtime call takes part. daysFromCivil does the counting,
 * and secondsAsUtc and withWeekAndYearDay build on it.
 */
#include "foundation/CivilCalendar.h"

namespace tray {

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

bool isLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Rounds toward negative infinity, so floorDivide(-1, 12) is -1 where -1 / 12 is 0. Negative
// months and days need this to count backward.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to the first of the month (month 1..12), by the era-based counting of
// days from the civil calendar.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // January and February count as months of the previous year, so the leap day falls at the end
    // of the counted year.
    year -= month <= 2;
    const std::int64_t era = floorDivide(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the number of days in 400 Gregorian years. Tracing 1970, month 1, day 1 gives era
    // 4 and dayOfEra 135080, and 4 × 146097 + 135080 − 719468 is 0.
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

int daysInMonth(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : DAYS[month - 1];
}

std::int64_t secondsAsUtc(const std::tm& time) {
    // A month outside 0..11 is folded into the year through the month total. For example, tm_year
    // 124 with tm_mon 13 gives 1501 months, which is February 2025. Days, hours, minutes and
    // seconds are added linearly.
    const std::int64_t months = static_cast<std::int64_t>(time.tm_year) * 12 + time.tm_mon;
    const std::int64_t year = floorDivide(months, 12) + 1900;
    const int month = static_cast<int>(months - floorDivide(months, 12) * 12) + 1;
    const std::int64_t days = daysFromCivil(year, month, 1) + time.tm_mday - 1;
    return days * SECONDS_PER_DAY + static_cast<std::int64_t>(time.tm_hour) * 3600 +
           static_cast<std::int64_t>(time.tm_min) * 60 + time.tm_sec;
}

std::tm withWeekAndYearDay(const std::tm& time) {
    std::tm out = time;
    const std::int64_t days = daysFromCivil(time.tm_year + 1900, time.tm_mon + 1, time.tm_mday);
    // Floor division keeps the weekday in 0..6 even before 1970; day 0 gives 4, which is Thursday.
    out.tm_wday = static_cast<int>(floorDivide(days + 4, 7) * -7 + days + 4);  // 1970-01-01 was a Thursday
    out.tm_yday = static_cast<int>(days - daysFromCivil(time.tm_year + 1900, 1, 1));
    return out;
}

}  // namespace tray
