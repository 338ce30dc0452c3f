#pragma once
// The proleptic Gregorian calendar in plain arithmetic, for wall times that are read as UTC
// whatever the process's zone.
#include <cstdint>
#include <ctime>

namespace tray {

// Seconds since 1970-01-01 00:00:00 of the broken-down time read as UTC; fields outside their
// usual ranges carry over as the runtime's mktime does.
std::int64_t secondsAsUtc(const std::tm& time);
// The broken-down time with its day of the week and of the year filled in.
std::tm withWeekAndYearDay(const std::tm& time);
// 29 for February of a leap year.
int daysInMonth(int year, int month);

}  // namespace tray
