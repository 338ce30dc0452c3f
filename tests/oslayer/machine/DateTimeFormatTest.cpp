/*
 * Tests GetDateFormatW and GetTimeFormatW. With no format they write the locale's own date or time
 * pattern; with a format they apply it. On failure they return 0 and set the last error, and a
 * null buffer of size 0 asks for the size needed.
 */
#include <gtest/gtest.h>

#include <string>

#include "os/Errors.h"
#include "os/Locale.h"

namespace {

std::wstring written(int (*call)(os::LCID, os::DWORD, const os::SYSTEMTIME*, os::LPCWSTR, os::LPWSTR, int),
                     os::LCID locale, const os::SYSTEMTIME& time, const wchar_t* format) {
    wchar_t buffer[64] = {};
    const int length = call(locale, 0, &time, format, buffer, 64);
    // The returned length counts the terminator, hence the -1. A failure is shown as the last
    // error code in angle brackets, so it can be compared as text.
    return length > 0 ? std::wstring(buffer, static_cast<std::size_t>(length) - 1) : L"<" + std::to_wstring(os::GetLastError()) + L">";
}

TEST(DateTimeFormat, WritesTheLocalesPatternsOrTheOneGiven) {
    const os::SYSTEMTIME morning{2009, 1, 4, 5, 7, 8, 9, 0};
    const os::SYSTEMTIME evening{2009, 11, 4, 25, 19, 30, 0, 0};
    struct Case {
        os::LCID locale;
        const os::SYSTEMTIME* time;
        const wchar_t* format;
        const wchar_t* date;
        const wchar_t* clock;
    };
    // The same format goes to both calls, and each fills only its own fields. So "yy 'at' d-M"
    // gives "09 at 25-11" as a date but stays literal, quotes removed, as a time. In a time, "t"
    // becomes the one-letter marker "P".
    for (const Case& c : {Case{0x0409, &morning, nullptr, L"1/5/2009", L"7:08:09 AM"},
                          Case{0x0409, &evening, nullptr, L"11/25/2009", L"7:30:00 PM"},
                          Case{0x0407, &morning, nullptr, L"05.01.2009", L"07:08:09"},
                          Case{0x0412, &evening, nullptr, L"2009-11-25", L"\uc624\ud6c4 7:30:00"},
                          Case{0x0409, &evening, L"yy 'at' d-M", L"09 at 25-11", L"yy at d-M"},
                          Case{0x0409, &evening, L"hh:mm t", L"hh:mm t", L"07:30 P"}}) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(written(os::GetDateFormatW, c.locale, *c.time, c.format), c.date);
        EXPECT_EQ(written(os::GetTimeFormatW, c.locale, *c.time, c.format), c.clock);
    }
}

TEST(DateTimeFormat, RefusesWhatItCannotWrite) {
    const os::SYSTEMTIME time{2009, 1, 4, 5, 7, 8, 9, 0};
    // February 30th does not exist, so the date is refused with the same code as the unknown
    // locale above.
    const os::SYSTEMTIME noDay{2009, 2, 0, 30, 0, 0, 0, 0};
    EXPECT_EQ(written(os::GetDateFormatW, 0x0999, time, nullptr), L"<87>");
    EXPECT_EQ(written(os::GetDateFormatW, 0x0409, noDay, nullptr), L"<87>");
    wchar_t small[4];
    EXPECT_EQ(os::GetDateFormatW(0x0409, 0, &time, nullptr, small, 4), 0);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
    // "1/5/2009" is 8 characters; the size reported for a null buffer adds the terminator.
    EXPECT_EQ(os::GetDateFormatW(0x0409, 0, &time, nullptr, nullptr, 0), 9);
    // The buffer is also too small here, yet the flags error is the one reported.
    EXPECT_EQ(os::GetTimeFormatW(0x0409, 4, &time, nullptr, small, 4), 0);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_FLAGS);
}

}  // namespace
