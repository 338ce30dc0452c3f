/*
 * Tests how tray::DateTime parses ISO 8601 text, converts to and from seconds and system times,
 * and writes format tokens. Most tables run under each of three zones, so results that must not
 * depend on the zone are checked at no offset, with summer time and with a half-hour offset. Parse
 * failures are read back as the std::logic_error text, and each failing call is expected to leave
 * the record empty. Round trips parse the written event-log text again and check that the same
 * instant comes back.
 */
#include "foundation/DateTime.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/ZoneAndClock.h"

namespace {

// The three zones every row runs under: no offset, one with summer time, one with half hours.
constexpr const char* ZONES[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "IST-5:30"};

constexpr std::int64_t JAN_15_2009_102030_UTC = 1232014830;

// The text of the exception fromIsoString raises; empty when it parses.
std::string parseError(const wchar_t* text) {
    // A fresh record, so isEmpty after a failure shows that fromIsoString leaves no partial value
    // behind.
    tray::DateTime record;
    try {
        record.fromIsoString(text);
        return std::string();
    } catch (const std::logic_error& error) {
        EXPECT_TRUE(record.isEmpty());
        return error.what();
    }
}

// The rows repeat under each zone, since whether a text is rejected must not depend on it.
TEST(DateTime, EveryMalformedOrOutOfRangeTextRaisesItsConversionError) {
    struct Case {
        const wchar_t* text;
        const char* error;
    };
    // The message names the field found out of range. Text that breaks the grammar gets the bare
    // message: trailing junk, a lowercase t, a dangling separator or an empty fraction. Days are
    // checked against the month and leap year, so 1900-02-29 fails because 1900 is not a leap
    // year. 1899 and 2501 fail as years, while 1950 passes the year check and fails as an instant.
    const Case cases[] = {
        {L"", "Conversion error"},
        {L" \t\r\n", "Conversion error"},
        {L"2009-02-29", "Conversion error - invalid day"},
        {L"1900-02-29", "Conversion error - invalid day"},
        {L"2009-04-31", "Conversion error - invalid day"},
        {L"2009-01-00", "Conversion error - invalid day"},
        {L"1899-12-31", "Conversion error - invalid year"},
        {L"2501-01-01", "Conversion error - invalid year"},
        {L"+200-01-01", "Conversion error - invalid year"},
        {L"2009-13-01", "Conversion error - invalid month"},
        {L"2009-00-10", "Conversion error - invalid month"},
        {L"2009-x1-10", "Conversion error"},
        {L"2009-01-15T", "Conversion error"},
        {L"2009-01-15T  ", "Conversion error"},
        {L"2009-01-15T24:00", "Conversion error - invalid hour"},
        {L"2009-01-15T10:60", "Conversion error - invalid minute"},
        {L"2009-01-15T10:20:60", "Conversion error - invalid second"},
        {L"2009-01-15T10:", "Conversion error"},
        {L"2009-01-15T10:20:30.", "Conversion error"},
        {L"2009-01-15T10:20:30.Z", "Conversion error"},
        {L"2009-01-15T10:20:30+", "Conversion error"},
        {L"2009-01-15T10:20:30+01:", "Conversion error"},
        {L"2009-01-15T10:20:30+01:61", "Conversion error - invalid minute"},
        {L"2009-01-15T10:20:30+24:00", "Conversion error - invalid hour"},
        {L"2009-01-15 x", "Conversion error"},
        {L"2009-01-15.5", "Conversion error"},
        {L"2009-01-15t10:20", "Conversion error"},
        {L"2009-01-15T10:20:30Z junk", "Conversion error"},
        // Instants before 1970 lie outside the runtime's 64-bit range.
        {L"1969-12-31T23:59:59Z", "Conversion error"},
        {L"1970-01-01T00:30+01:00", "Conversion error"},
        {L"1950-06-01", "Conversion error"},
    };
    for (const char* zone : ZONES) {
        testsupport::ZoneAndClock time;
        time.setZone(zone);
        for (const Case& c : cases) {
            // &c - cases is the row's index, printed with the zone when a check fails.
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(&c - cases));
            EXPECT_EQ(parseError(c.text), c.error);
        }
    }
    tray::DateTime record;
    // A null text throws with a message of its own; the cast gives nullptr the pointer type of the
    // call.
    EXPECT_THROW(record.fromIsoString(static_cast<const wchar_t*>(nullptr)), std::logic_error);
    try {
        record.fromIsoString(static_cast<const wchar_t*>(nullptr));
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "szDate parameter cannot be null");
    }
}

TEST(DateTime, ATextWithAnOffsetKeepsItsWallTimeAndIsWrittenBackWithIt) {
    struct Case {
        const wchar_t* text;
        std::int64_t time;
        int offset;
        double fraction;
        const wchar_t* written;
    };
    // Each row gives the text, its UTC seconds, the offset in minutes read from the text, the
    // fraction and the event-log text written back. The offset is subtracted from the wall time,
    // so +01:30 gives the constant minus 5400. +01:60 is accepted and written back as +02:00. The
    // basic form without separators and spaces around the parts are accepted too. 10Z alone is
    // 1230 seconds before the constant, because minutes and seconds default to zero.
    const Case cases[] = {
        {L"2009-01-15T10:20:30.25Z", JAN_15_2009_102030_UTC, 0, 0.25, L"2009-01-15T10:20:30.250Z"},
        {L"2009-01-15T10:20:30+01:30", JAN_15_2009_102030_UTC - 5400, 90, 0, L"2009-01-15T10:20:30.000+01:30"},
        {L"2009-01-15T10:20:30-05:00", JAN_15_2009_102030_UTC + 18000, -300, 0, L"2009-01-15T10:20:30.000-05:00"},
        {L"2009-01-15T10:20:30+01:60", JAN_15_2009_102030_UTC - 7200, 120, 0, L"2009-01-15T10:20:30.000+02:00"},
        {L"2009-01-15T10:20:30+0130", JAN_15_2009_102030_UTC - 5400, 90, 0, L"2009-01-15T10:20:30.000+01:30"},
        {L"20090115T102030Z", JAN_15_2009_102030_UTC, 0, 0, L"2009-01-15T10:20:30.000Z"},
        {L" 2009-01-15 T 10:20:30 Z \r\n", JAN_15_2009_102030_UTC, 0, 0, L"2009-01-15T10:20:30.000Z"},
        {L"2009-01-15T10Z", JAN_15_2009_102030_UTC - 1230, 0, 0, L"2009-01-15T10:00:00.000Z"},
        // Milliseconds round half up but never reach 1000; digits past the ninth are skipped.
        {L"2009-01-15T10:20:30.9995Z", JAN_15_2009_102030_UTC, 0, 0.9995, L"2009-01-15T10:20:30.999Z"},
        {L"2009-01-15T10:20:30.0005Z", JAN_15_2009_102030_UTC, 0, 0.0005, L"2009-01-15T10:20:30.001Z"},
        {L"2009-01-15T10:20:30.0004Z", JAN_15_2009_102030_UTC, 0, 0.0004, L"2009-01-15T10:20:30.000Z"},
        {L"2009-01-15T10:20:30.123456789987Z", JAN_15_2009_102030_UTC, 0, 0.123456789, L"2009-01-15T10:20:30.123Z"},
        {L"2009-01-15T10:20:30.99999999999999999999Z", JAN_15_2009_102030_UTC, 0, 0.999999999,
         L"2009-01-15T10:20:30.999Z"},
        {L"2008-02-29T00:00Z", 1204243200, 0, 0, L"2008-02-29T00:00:00.000Z"},
        {L"2000-02-29T00:00Z", 951782400, 0, 0, L"2000-02-29T00:00:00.000Z"},
        {L"1970-01-01T00:00:00Z", 0, 0, 0, L"1970-01-01T00:00:00.000Z"},
    };
    for (const char* zone : ZONES) {
        testsupport::ZoneAndClock time;
        time.setZone(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(&c - cases));
            tray::DateTime record;
            // ASSERT ends the row on a throw, since every later check reads the record.
            ASSERT_NO_THROW(record.fromIsoString(c.text));
            EXPECT_TRUE(record.hasOffset());
            EXPECT_EQ(record.time(), c.time);
            EXPECT_EQ(record.givenOffset(), c.offset);
            EXPECT_DOUBLE_EQ(record.fraction(), c.fraction);
            // The offset written is the one the text gave, not the zone's.
            EXPECT_EQ(record.toText(tray::DateTime::EVENT_LOG_FORMAT), c.written);
            tray::DateTime again;
            // Parsing the written text again must give the same instant and the same text.
            again.fromIsoString(record.toText(tray::DateTime::EVENT_LOG_FORMAT));
            EXPECT_EQ(again.time(), c.time);
            EXPECT_EQ(again.toText(tray::DateTime::EVENT_LOG_FORMAT), c.written);
        }
    }
}

TEST(DateTime, ATextWithoutOffsetIsLocalTimeAndIsWrittenBackWithTheLocalOffset) {
    struct Case {
        const char* zone;
        const wchar_t* text;
        std::int64_t time;
        int localOffset;
        const wchar_t* written;
    };
    // 181 days after 15 January is 15 July, inside the summer-time period of the CET zone.
    constexpr std::int64_t JUL_15_2009_102030_UTC = JAN_15_2009_102030_UTC + 181 * 86400;
    for (const Case& c : {
             // With no offset the wall time is read in the current zone: CET takes off 3600 in
             // winter and 7200 in summer, and IST takes off 19800. A space may stand for T.
             // One-digit months and days are accepted, with the time defaulting to midnight.
             Case{"UTC0", L"2009-01-15T10:20:30", JAN_15_2009_102030_UTC, 0, L"2009-01-15T10:20:30.000Z"},
             Case{"UTC0", L"2009-01-15 10:20:30", JAN_15_2009_102030_UTC, 0, L"2009-01-15T10:20:30.000Z"},
             Case{ZONES[1], L"2009-01-15T10:20:30", JAN_15_2009_102030_UTC - 3600, 60,
                  L"2009-01-15T10:20:30.000+01:00"},
             Case{ZONES[1], L"2009-07-15T10:20:30", JUL_15_2009_102030_UTC - 7200, 120,
                  L"2009-07-15T10:20:30.000+02:00"},
             Case{ZONES[2], L"2009-01-15T10:20:30", JAN_15_2009_102030_UTC - 19800, 330,
                  L"2009-01-15T10:20:30.000+05:30"},
             Case{ZONES[2], L"2009-1-5", JAN_15_2009_102030_UTC - 10 * 86400 - 37230 - 19800, 330,
                  L"2009-01-05T00:00:00.000+05:30"},
         }) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.time));
        testsupport::ZoneAndClock time;
        time.setZone(c.zone);
        tray::DateTime record;
        ASSERT_NO_THROW(record.fromIsoString(c.text));
        // hasOffset is false, yet toText writes the local offset in force at that instant, so the
        // text parses back to the same second with an explicit offset.
        EXPECT_FALSE(record.hasOffset());
        EXPECT_EQ(record.time(), c.time);
        EXPECT_EQ(record.localOffset(), c.localOffset);
        EXPECT_EQ(record.toText(tray::DateTime::EVENT_LOG_FORMAT), c.written);
        tray::DateTime again;
        again.fromIsoString(record.toText(tray::DateTime::EVENT_LOG_FORMAT));
        EXPECT_EQ(again.time(), c.time);
    }
}

TEST(DateTime, SecondsOutsideTheRuntimesRangeAreAConversionError) {
    testsupport::ZoneAndClock time;
    time.setZone("UTC0");
    tray::DateTime record;
    // 32535215999 still converts and is written as 3000-12-31 23:59:59; one second more, or a
    // negative value, throws.
    record.setFromTime64(32535215999, 0);
    EXPECT_EQ(record.toText(L"%YYYY%-%MM%-%DD% %hh%:%mm%:%ss%"), L"3000-12-31 23:59:59");
    for (std::int64_t seconds : {std::int64_t{32535216000}, std::int64_t{-1}}) {
        SCOPED_TRACE(seconds);
        try {
            record.setFromTime64(seconds, 0);
            ADD_FAILURE() << "no conversion error";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "Conversion error");
            // A failed set empties a record that held a value before.
            EXPECT_TRUE(record.isEmpty());
        }
    }
}

TEST(DateTime, FormatTokensWriteTheFieldsWithTheirWidths) {
    testsupport::ZoneAndClock time;
    time.setZone(ZONES[1]);
    tray::DateTime record;
    // The text carries Z, so toText writes fields at offset zero even though the zone is CET: the
    // hour is 7, not 8.
    record.fromIsoString(L"2009-01-05T07:08:09.045Z");  // a Monday
    struct Case {
        const wchar_t* format;
        const wchar_t* text;
    };
    // Single tokens write without padding, doubled ones pad to two digits, and %mss% to three. %%
    // writes a percent sign, %W% gives 2 for Monday 5 January 2009, and %tz% writes Z for a zero
    // offset.
    for (const Case& c : {Case{L"%YYYY%%%", L"2009%"}, Case{L"%M%/%MM%", L"1/01"}, Case{L"%D%/%DD%", L"5/05"},
                          Case{L"%W%/%WW%", L"2/02"}, Case{L"%d%/%dd%", L"5/05"}, Case{L"%h%/%hh%", L"7/07"},
                          Case{L"%m%/%mm%", L"8/08"}, Case{L"%s%/%ss%", L"9/09"}, Case{L"%ms%/%mss%", L"45/045"},
                          Case{L"%tz%", L"Z"}, Case{L"at %hh%h", L"at 07h"}}) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(record.toText(c.format), c.text);
    }
    // Given the local fields and the local offset, format writes the CET wall time 08:08 with
    // +01:00.
    EXPECT_EQ(record.format(L"%hh%:%mm% %tz%", record.local(), record.localOffset()), L"08:08 +01:00");
    struct Failure {
        const wchar_t* format;
        const char* error;
    };
    // An unknown token, a token without its closing percent sign, a lowercase year token and a
    // null format each throw; the year token is case-sensitive.
    for (const Failure& f : {Failure{L"%Q%", "fmt parameter is invalid"}, Failure{L"%YYYY", "fmt parameter is invalid"},
                             Failure{L"%yyyy%", "fmt parameter is invalid"},
                             Failure{nullptr, "fmt parameter cannot be null"}}) {
        try {
            record.toText(f.format);
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), f.error);
        }
    }
    tray::DateTime empty;
    // Unary plus turns each captureless lambda into a function pointer, giving the braced list a
    // single element type.
    for (auto use : {+[](const tray::DateTime& r) { r.toText(L"%YYYY%"); },
                     +[](const tray::DateTime& r) { r.getMilliseconds(); },
                     +[](const tray::DateTime& r) { r.toSystemTimeUtc(); }}) {
        try {
            use(empty);
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "Datetime object cannot be empty");
        }
    }
}

TEST(DateTime, SystemTimesCarryTheUtcAndLocalFieldsWithMilliseconds) {
    testsupport::ZoneAndClock time;
    time.setZone(ZONES[2]);
    // 22:20:30.250 UTC on 15 January, the fields in SYSTEMTIME order: year, month, day of week,
    // day, hour, minute, second, millisecond.
    os::SYSTEMTIME utc{2009, 1, 0, 15, 22, 20, 30, 250};
    tray::DateTime record;
    record.setFromSystemTime(utc);
    // 22:20:30 is 12 hours after 10:20:30; the 250 milliseconds do not change the seconds.
    EXPECT_EQ(record.time(), JAN_15_2009_102030_UTC + 12 * 3600);
    const os::SYSTEMTIME back = record.toSystemTimeUtc();
    EXPECT_EQ(back.wYear, 2009);
    EXPECT_EQ(back.wDay, 15);
    EXPECT_EQ(back.wHour, 22);
    EXPECT_EQ(back.wMilliseconds, 250);
    // 22:20:30 UTC plus 5:30 is 03:50:30 on the 16th in this zone.
    const os::SYSTEMTIME local = record.toSystemTimeLocal();
    EXPECT_EQ(local.wDay, 16);
    EXPECT_EQ(local.wHour, 3);
    EXPECT_EQ(local.wMinute, 50);
    EXPECT_EQ(local.wDayOfWeek, 0);
}

}  // namespace
