#pragma once
// Locales: the user's and the system's default locale, and the names of a locale.
//
// The machine's defaults come from the process environment, as a hexadecimal LCID ("0407" or
// "0x0407"): OSLAYER_USER_LOCALE for the user's default locale, OSLAYER_SYSTEM_LOCALE for the
// system's. Either one unset or unreadable is English (United States), 0x0409.
#include "os/Types.h"

namespace os {

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

using LCTYPE = DWORD;
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x59;    // "en"
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x5A;   // "US"
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;     // "English"
constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x1002;      // "United States"

constexpr const char* USER_LOCALE_VARIABLE = "OSLAYER_USER_LOCALE";
constexpr const char* SYSTEM_LOCALE_VARIABLE = "OSLAYER_SYSTEM_LOCALE";

LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();

// Writes the text of `type` for the locale (or LOCALE_USER_DEFAULT / LOCALE_SYSTEM_DEFAULT) and
// returns its length with the terminator; with `size` 0 only that length is returned. 0 on failure:
// 87 for a locale the layer does not know, 1004 (ERROR_INVALID_FLAGS) for another type, 122 when
// the buffer is too small.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, int size);

// The date / the time of `time` written with `format` (Windows' picture elements: d dd M MM yy
// yyyy for dates, h hh H HH m mm s ss t tt for times, text in single quotes kept), or with the
// locale's short date / time pattern when `format` is null. Returns the length written with the
// terminator; with `size` 0 only that length. 0 on failure: 87 for a locale the layer does not know
// or a time that is no calendar time, 1004 for flags other than 0, 122 when the buffer is too small.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int size);
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int size);

}  // namespace os
