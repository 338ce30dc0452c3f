#pragma once
// The tray program's calendar value. The agent sends times as ISO-like texts, as seconds since
// 1970 and as FILETIMEs; the tray keeps each one as UTC, as local time and, for a text that carried
// an offset, as written with that offset, so that it is written back as it came. Failures are
// std::logic_error with fixed texts. The instants it holds lie from 1970-01-01 00:00:00 to
// 3000-12-31 23:59:59 UTC, the range of the runtime's 64-bit time functions; any other instant is
// a conversion error.
#include <cstdint>
#include <ctime>
#include <string>

#include "os/Types.h"

namespace tray {

class DateTime {
public:
    // The form in which times are written to the event logs.
    static constexpr const wchar_t* EVENT_LOG_FORMAT = L"%YYYY%-%MM%-%DD%T%hh%:%mm%:%ss%.%mss%%tz%";

    DateTime() = default;

    // Empty, every other field zero.
    void clear();

    // Parses YYYY[-]MM[-]DD, blanks and/or "T", hh[:mm[:ss]][.fraction], blanks, "Z" or
    // +-hh[:mm], blanks. A text with an offset keeps it; one without is local time. A failure
    // leaves the record cleared.
    void fromIsoString(const wchar_t* text);
    void fromIsoString(const std::wstring& text);

    // The wall time `given` at `offsetMinutes` east of UTC.
    void setFromUtcOffset(const std::tm& given, int offsetMinutes, double fraction);
    // A local wall time; the zone decides whether daylight saving applies.
    void setFromLocal(const std::tm& local, double fraction);
    void setFromTime64(std::int64_t time, double fraction);
    void setFromUtc(const std::tm& utc, double fraction);
    void setFromSystemTime(const os::SYSTEMTIME& utc);

    // The fraction in milliseconds, rounded half up but at most 999, so that a time written with
    // them reads back as the same second.
    std::int64_t getMilliseconds() const;
    // Day of the week left 0.
    os::SYSTEMTIME toSystemTimeUtc() const;
    os::SYSTEMTIME toSystemTimeLocal() const;

    // The format text with its %token% items (YYYY MM M DD D WW W dd d hh h mm m ss s mss ms tz)
    // filled from `time` and `offsetMinutes`; "%%" writes one "%".
    std::wstring format(const wchar_t* formatText, const std::tm& time, int offsetMinutes) const;
    // format with the time as written (when the text carried an offset) or as local time.
    std::wstring toText(const wchar_t* formatText) const;

    bool isEmpty() const { return empty_; }
    bool hasOffset() const { return hasOffset_; }
    std::int64_t time() const { return time_; }
    double fraction() const { return fraction_; }
    const std::tm& utc() const { return utc_; }
    const std::tm& local() const { return local_; }
    const std::tm& given() const { return given_; }
    int localOffset() const { return localOffset_; }
    int givenOffset() const { return givenOffset_; }

private:
    // Fills time, utc, local and the local offset from the seconds; a conversion error outside
    // the range.
    void setInstant(std::int64_t time, double fraction);
    void requireTime() const;

    std::tm utc_{};
    std::tm local_{};
    std::tm given_{};
    std::int64_t time_ = 0;
    double fraction_ = 0;
    bool empty_ = true;
    bool hasOffset_ = false;
    std::int16_t localOffset_ = 0;
    std::int16_t givenOffset_ = 0;
};

}  // namespace tray
