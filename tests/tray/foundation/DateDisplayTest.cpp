/*
 * Tests the user-facing date writers, the span builders and the same-day checks. Each test runs
 * under a fixed time zone set by testsupport::ZoneAndClock and, where locale matters, a user
 * locale set through an environment variable. The helpers build a DateTime and an os::FILETIME for
 * the same second, so both writers can be checked to give identical text. Escaped output writes
 * each colon as &#58;.
 */
#include "foundation/DateDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tray/foundation/SampleTexts.h"
#include "os/FileTime.h"
#include "os/Locale.h"
#include "support/ZoneAndClock.h"

namespace {

// Seconds since 1970 for 15 January 2009 10:20:30 UTC; the other times count from it, e.g. 37230
// seconds takes 10:20:30 back to midnight UTC.
constexpr std::int64_t JAN_15_2009_102030_UTC = 1232014830;

// The user's locale of the machine for one test.
class UserLocale {
public:
    // Keeps the variable's earlier value so the destructor can put it back, then sets the given
    // locale number for the rest of the scope.
    explicit UserLocale(const char* lcid) {
        if (const char* saved = std::getenv(os::USER_LOCALE_VARIABLE)) saved_ = saved;
        setenv(os::USER_LOCALE_VARIABLE, lcid, 1);
    }
    ~UserLocale() {
        // An empty saved value is taken as never set, so the variable is removed rather than set
        // to an empty string.
        if (saved_.empty())
            unsetenv(os::USER_LOCALE_VARIABLE);
        else
            setenv(os::USER_LOCALE_VARIABLE, saved_.c_str(), 1);
    }

private:
    std::string saved_;
};

// A DateTime at the given second, with no fractional part.
tray::DateTime at(std::int64_t seconds) {
    tray::DateTime record;
    record.setFromTime64(seconds, 0);
    return record;
}

os::FILETIME fileTimeAt(std::int64_t seconds) {
    // Adding FILETIME_TICKS_AT_1970 to the seconds times ticks per second gives the tick count of
    // the same instant as at(seconds).
    return os::fileTimeOfTicks(os::FILETIME_TICKS_AT_1970 + static_cast<std::uint64_t>(seconds) * os::FILETIME_TICKS_PER_SECOND);
}

TEST(DateDisplay, LocalTimesAreWrittenInTheUsersLocale) {
    testsupport::ZoneAndClock zone;
    // One hour ahead of UTC in January, so 10:20:30 UTC is written as 11:20:30 local time.
    zone.setZone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        const char* locale;
        std::int64_t time;
        std::uint32_t flags;
        bool escape;
        const wchar_t* text;
    };
    // Local midnight of 15 January: 10:20:30 UTC minus 37230 seconds is midnight UTC, and a
    // further 3600 covers the one-hour offset. The row that uses it expects the date alone.
    const std::int64_t midnight = JAN_15_2009_102030_UTC - 37230 - 3600;
    for (const Case& c : {Case{"0409", JAN_15_2009_102030_UTC, tray::DATE_AND_TIME, false, L"1/15/2009 11:20:30 AM"},
                          Case{"0409", JAN_15_2009_102030_UTC + 7200, tray::DATE_AND_TIME, false, L"1/15/2009 1:20:30 PM"},
                          Case{"0409", JAN_15_2009_102030_UTC, tray::TIME_VALUE_ONLY, false, L"11:20:30 AM"},
                          Case{"0409", JAN_15_2009_102030_UTC, tray::DATE_VALUE_ONLY, false, L"1/15/2009"},
                          Case{"0409", midnight, tray::DATE_AND_TIME, false, L"1/15/2009"},
                          Case{"0409", JAN_15_2009_102030_UTC, tray::DATE_AND_TIME, true, L"1/15/2009 11&#58;20&#58;30 AM"},
                          Case{"0407", JAN_15_2009_102030_UTC, tray::DATE_AND_TIME, false, L"15.01.2009 11:20:30"},
                          Case{"0411", JAN_15_2009_102030_UTC, tray::DATE_AND_TIME, false, L"2009/01/15 11:20:30"}}) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.time) + " " + std::to_string(c.flags));
        UserLocale locale(c.locale);
        // Both writers must give the same text for the same instant and flags.
        EXPECT_EQ(tray::formatDateTimeText(at(c.time), c.flags, c.escape), c.text);
        EXPECT_EQ(tray::formatFileTimeText(fileTimeAt(c.time), c.flags, c.escape), c.text);
    }
    // An empty DateTime gives empty text. formatIsoDateText writes escaped local time, 11:20 for
    // 10:20 UTC in this zone, and gives empty text for an impossible or empty date.
    EXPECT_EQ(tray::formatDateTimeText(tray::DateTime(), tray::DATE_AND_TIME, false), L"");
    EXPECT_EQ(tray::formatIsoDateText(L"2009-01-15T10:20:30Z"), L"1/15/2009 11&#58;20&#58;30 AM");
    EXPECT_EQ(tray::formatIsoDateText(L"2009-02-29"), L"");
    EXPECT_EQ(tray::formatIsoDateText(L""), L"");
}

TEST(DateDisplay, TheSpanShowsTheTimeForTodayAndTheDateOtherwise) {
    traytest::SampleTexts texts;
    testsupport::ZoneAndClock zone;
    zone.setZone("UTC0");
    // The clock reads one hour after the shown instant, so that instant counts as today; setClock
    // takes milliseconds.
    zone.setClock((JAN_15_2009_102030_UTC + 3600) * 1000);
    std::wstring out;
    // For today the span shows the time, with the full date and time in its title.
    tray::makeDateTimeSpanHtml(at(JAN_15_2009_102030_UTC), out);
    EXPECT_EQ(out, L"<span style=\"cursor:pointer\" title=\"1/15/2009 10&#58;20&#58;30 AM\">10&#58;20&#58;30 AM</span>");
    out.clear();
    // A day earlier the visible text is the date alone.
    tray::makeDateTimeSpanHtml(at(JAN_15_2009_102030_UTC - 86400), out);
    EXPECT_EQ(out, L"<span style=\"cursor:pointer\" title=\"1/14/2009 10&#58;20&#58;30 AM\">1/14/2009</span>");
    out.clear();
    tray::makeFileTimeSpanHtml(fileTimeAt(JAN_15_2009_102030_UTC), out);
    EXPECT_EQ(out, L"<span style=\"cursor:pointer\" title=\"1/15/2009 10&#58;20&#58;30 AM\">10&#58;20&#58;30 AM</span>");
    out.clear();
    // A zero FILETIME gives Not available, both in the span and as plain text.
    tray::makeFileTimeSpanHtml(os::FILETIME{0, 0}, out);
    EXPECT_EQ(out, L"<span style=\"cursor:pointer\" title=\"Not available\">Not available</span>");
    EXPECT_EQ(tray::formatFileTimeText(os::FILETIME{0, 0}, tray::DATE_AND_TIME, false), L"Not available");
}

TEST(DateDisplay, SameDayComparesTheLocalDays) {
    testsupport::ZoneAndClock zone;
    // 5:30 ahead of UTC with no summer time, so local midnight falls at 18:30 UTC.
    zone.setZone("IST-5:30");
    // Midnight UTC on the 15th plus 86400 is midnight UTC on the 16th, and 19800 seconds (5:30)
    // earlier is midnight on the 16th in this zone.
    const std::int64_t localMidnight = JAN_15_2009_102030_UTC - 37230 + 86400 - 19800;  // 16 January, IST
    // 10:20:30 UTC is 15:50:30 locally on the 15th, and one second before local midnight is still
    // the 15th.
    EXPECT_TRUE(tray::isSameDay(at(JAN_15_2009_102030_UTC), at(localMidnight - 1)));
    EXPECT_FALSE(tray::isSameDay(at(JAN_15_2009_102030_UTC), at(localMidnight)));
    // An empty DateTime does not match the day.
    EXPECT_FALSE(tray::isSameDay(at(JAN_15_2009_102030_UTC), tray::DateTime()));
    EXPECT_TRUE(tray::isSameDayAsFileTime(fileTimeAt(localMidnight - 1), at(JAN_15_2009_102030_UTC)));
    // A FILETIME near zero lies on a different day.
    EXPECT_FALSE(tray::isSameDayAsFileTime(os::FILETIME{1, 0}, at(JAN_15_2009_102030_UTC)));
}

}  // namespace
