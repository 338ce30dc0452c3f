// The locales the layer knows, and the machine's default locales.
#include "os/Locale.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <string>

#include "os/Errors.h"

namespace os {

namespace {

// The locale that every missing or failed default falls back to.
constexpr LCID ENGLISH_UNITED_STATES = 0x0409;
// The low 16 bits of an LCID hold its language identifier; every id in LOCALES fits in them, so
// masking keeps the id whole.
constexpr LCID LANGID_MASK = 0xFFFF;

// One row per known locale: its identifier, the texts GetLocaleInfoW hands out, the default
// pictures of the date and time calls, and the two designators that the t element picks between by
// hour.
struct LocaleNames {
    LCID id;
    const wchar_t* language;  // ISO 639
    const wchar_t* country;   // ISO 3166
    const wchar_t* englishLanguage;
    const wchar_t* englishCountry;
    const wchar_t* shortDate;   // the pattern GetDateFormatW uses without one of its own
    const wchar_t* timeFormat;  // the pattern GetTimeFormatW uses without one of its own
    const wchar_t* morning;     // the "tt" designators
    const wchar_t* afternoon;
};

// The locales of the languages the product ships, and a few neighbours of them.
constexpr LocaleNames LOCALES[] = {
    {0x0404, L"zh", L"TW", L"Chinese", L"Taiwan", L"yyyy/M/d", L"tt hh:mm:ss", L"\u4e0a\u5348", L"\u4e0b\u5348"},
    {0x0405, L"cs", L"CZ", L"Czech", L"Czech Republic", L"d.M.yyyy", L"H:mm:ss", L"AM", L"PM"},
    {0x0407, L"de", L"DE", L"German", L"Germany", L"dd.MM.yyyy", L"HH:mm:ss", L"AM", L"PM"},
    {0x0409, L"en", L"US", L"English", L"United States", L"M/d/yyyy", L"h:mm:ss tt", L"AM", L"PM"},
    {0x040A, L"es", L"ES", L"Spanish", L"Spain", L"dd/MM/yyyy", L"H:mm:ss", L"AM", L"PM"},
    {0x040C, L"fr", L"FR", L"French", L"France", L"dd/MM/yyyy", L"HH:mm:ss", L"AM", L"PM"},
    {0x0410, L"it", L"IT", L"Italian", L"Italy", L"dd/MM/yyyy", L"H.mm.ss", L"AM", L"PM"},
    {0x0411, L"ja", L"JP", L"Japanese", L"Japan", L"yyyy/MM/dd", L"H:mm:ss", L"\u5348\u524d", L"\u5348\u5f8c"},
    {0x0412, L"ko", L"KR", L"Korean", L"Korea", L"yyyy-MM-dd", L"tt h:mm:ss", L"\uc624\uc804", L"\uc624\ud6c4"},
    {0x0413, L"nl", L"NL", L"Dutch", L"Netherlands", L"d-M-yyyy", L"H:mm:ss", L"AM", L"PM"},
    {0x0415, L"pl", L"PL", L"Polish", L"Poland", L"yyyy-MM-dd", L"HH:mm:ss", L"AM", L"PM"},
    {0x0416, L"pt", L"BR", L"Portuguese", L"Brazil", L"d/M/yyyy", L"H:mm:ss", L"AM", L"PM"},
    {0x0419, L"ru", L"RU", L"Russian", L"Russia", L"dd.MM.yyyy", L"H:mm:ss", L"AM", L"PM"},
    {0x041D, L"sv", L"SE", L"Swedish", L"Sweden", L"yyyy-MM-dd", L"HH:mm:ss", L"AM", L"PM"},
    {0x0804, L"zh", L"CN", L"Chinese", L"People's Republic of China", L"yyyy-M-d", L"H:mm:ss", L"\u4e0a\u5348", L"\u4e0b\u5348"},
    {0x0807, L"de", L"CH", L"German", L"Switzerland", L"dd.MM.yyyy", L"HH:mm:ss", L"AM", L"PM"},
    {0x0809, L"en", L"GB", L"English", L"United Kingdom", L"dd/MM/yyyy", L"HH:mm:ss", L"AM", L"PM"},
    {0x080C, L"fr", L"BE", L"French", L"Belgium", L"d/MM/yyyy", L"H:mm:ss", L"AM", L"PM"},
    {0x0816, L"pt", L"PT", L"Portuguese", L"Portugal", L"dd-MM-yyyy", L"H:mm:ss", L"AM", L"PM"},
    {0x0C07, L"de", L"AT", L"German", L"Austria", L"dd.MM.yyyy", L"HH:mm:ss", L"AM", L"PM"},
    {0x0C0A, L"es", L"ES", L"Spanish", L"Spain", L"dd/MM/yyyy", L"H:mm:ss", L"AM", L"PM"},
    {0x0C0C, L"fr", L"CA", L"French", L"Canada", L"yyyy-MM-dd", L"HH:mm:ss", L"AM", L"PM"},
};

// Linear search over LOCALES where the first row with a matching id wins; an id with no row gives
// nullptr, which the public calls report as ERROR_INVALID_PARAMETER.
const LocaleNames* findLocale(LCID id) {
    auto found = std::find_if(std::begin(LOCALES), std::end(LOCALES), [id](const LocaleNames& l) { return l.id == id; });
    return found == std::end(LOCALES) ? nullptr : found;
}

// Reads a default locale from the environment variable named by `variable`; an unset or empty
// variable gives 0x0409.
LCID defaultLocale(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') return ENGLISH_UNITED_STATES;
    char* end = nullptr;
    errno = 0;
    // The value is read as hexadecimal, so "0407" and "0x0407" both give 0x0407, the German row.
    unsigned long parsed = std::strtoul(value, &end, 16);
    // Trailing characters, an out-of-range value or an id with no row in LOCALES all fall back to
    // 0x0409, so the result always names a row.
    if (errno != 0 || *end != '\0' || findLocale(static_cast<LCID>(parsed)) == nullptr) return ENGLISH_UNITED_STATES;
    return static_cast<LCID>(parsed);
}

// Turns the two default pseudo-locales into the locale read from the environment; any other value
// passes through unchanged and must itself have a row in LOCALES.
LCID resolved(LCID locale) {
    if (locale == LOCALE_USER_DEFAULT) return GetUserDefaultLCID();
    if (locale == LOCALE_SYSTEM_DEFAULT) return GetSystemDefaultLCID();
    return locale;
}

// Copies the text into the caller's buffer as the locale calls do.
int deliver(const std::wstring& value, LPWSTR buffer, int size) {
    // The count includes the terminator, so "en" needs 3.
    int needed = static_cast<int>(value.size()) + 1;
    // A size of zero asks only for that count, and the buffer is not touched.
    if (size == 0) return needed;
    // A buffer that is too small receives nothing, not a truncated string.
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(value.begin(), value.end(), buffer);
    buffer[value.size()] = L'\0';
    return needed;
}

bool isCalendarTime(const SYSTEMTIME& time) {
    // Day limits per month, with February allowed 29; the year and the milliseconds are not
    // checked.
    static constexpr int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return time.wMonth >= 1 && time.wMonth <= 12 && time.wDay >= 1 && time.wDay <= DAYS[time.wMonth - 1] &&
           time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60;
}

// Decimal text left-padded with zeros to `width`; a longer number is kept whole, so number(7, 2)
// is "07" and number(123, 2) is "123".
std::wstring number(unsigned value, std::size_t width) {
    std::wstring digits = std::to_wstring(value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), L'0');
    return digits;
}

// The value of a run of one picture letter, or false for a letter that is no picture element.
bool pictureElement(wchar_t letter, std::size_t count, const SYSTEMTIME& time, const LocaleNames& names,
                    std::wstring& out) {
    // One letter means no padding and two or more mean two digits; y switches to four digits from
    // three letters on.
    const std::size_t width = count >= 2 ? 2 : 1;
    switch (letter) {
        // A run of three or more d or M is no element here, so returning false makes the caller
        // copy the run as text.
        case L'd': out = number(time.wDay, width); return count <= 2;
        case L'M': out = number(time.wMonth, width); return count <= 2;
        // With wYear 1234, yyy or longer gives "1234" and both yy and y give "34"; with wYear
        // 1205, y gives "5".
        case L'y': out = count >= 3 ? number(time.wYear, 4) : number(time.wYear % 100, width); return true;
        // Hours 0 and 12 both show as 12, and hour 13 shows as 1.
        case L'h': out = number(time.wHour % 12 == 0 ? 12 : time.wHour % 12, width); return true;
        case L'H': out = number(time.wHour, width); return true;
        case L'm': out = number(time.wMinute, width); return true;
        case L's': out = number(time.wSecond, width); return true;
        case L't': {
            const std::wstring designator = time.wHour < 12 ? names.morning : names.afternoon;
            // A single t keeps only the first character of the designator, so "PM" becomes "P".
            out = count == 1 ? designator.substr(0, 1) : designator;
            return true;
        }
        default: return false;
    }
}

// `elements` are the picture letters of the call: a date's letters in a time's picture stay text,
// and the other way round.
std::wstring expandPicture(const std::wstring& picture, const wchar_t* elements, const SYSTEMTIME& time,
                           const LocaleNames& names) {
    std::wstring out;
    for (std::size_t at = 0; at < picture.size();) {
        const wchar_t c = picture[at];
        // A quote starts literal text that runs to the next quote, or to the end when none
        // follows; the quotes themselves are dropped and the scan resumes after the closing one.
        if (c == L'\'') {
            const std::size_t close = picture.find(L'\'', at + 1);
            const std::size_t end = close == std::wstring::npos ? picture.size() : close;
            out += picture.substr(at + 1, end - at - 1);
            at = end + 1;
            continue;
        }
        // Collects the run of identical letters that starts at `at`, so "yyyy" is one run of four.
        std::size_t run = at;
        while (run < picture.size() && picture[run] == c) ++run;
        std::wstring value;
        // A letter counts only if the call lists it and pictureElement accepts its run length;
        // otherwise the run is copied as it stands, so the d of a date picture passed to
        // GetTimeFormatW stays d.
        if (std::wcschr(elements, c) != nullptr && pictureElement(c, run - at, time, names, value))
            out += value;
        else
            out += picture.substr(at, run - at);
        at = run;
    }
    return out;
}

// Shared body of both public formatters; `defaultPicture` selects the member of the locale's row
// that serves when the caller passes no format, and `elements` selects the letters that are
// replaced.
int formatTime(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int size,
               const wchar_t* LocaleNames::*defaultPicture, const wchar_t* elements) {
    const LocaleNames* names = findLocale(resolved(locale));
    // Parameter errors are checked before flags, so a call that breaks both reports
    // ERROR_INVALID_PARAMETER; size zero with a null buffer passes as a length query.
    if (names == nullptr || time == nullptr || !isCalendarTime(*time) || size < 0 || (size > 0 && buffer == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // No flags are supported, so any set bit fails the call.
    if (flags != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const wchar_t* picture = format != nullptr ? format : names->*defaultPicture;
    return deliver(expandPicture(picture, elements, *time, *names), buffer, size);
}

}  // namespace

// Date pictures replace only d, M and y.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int size) {
    return formatTime(locale, flags, time, format, buffer, size, &LocaleNames::shortDate, L"dMy");
}

// Time pictures replace only h, H, m, s and t.
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int size) {
    return formatTime(locale, flags, time, format, buffer, size, &LocaleNames::timeFormat, L"hHmst");
}

LCID GetUserDefaultLCID() { return defaultLocale(USER_LOCALE_VARIABLE); }
LCID GetSystemDefaultLCID() { return defaultLocale(SYSTEM_LOCALE_VARIABLE); }
// The language id is the low word of the locale; for the rows in LOCALES it equals the locale
// itself.
LANGID GetUserDefaultLangID() { return static_cast<LANGID>(GetUserDefaultLCID() & LANGID_MASK); }
LANGID GetSystemDefaultLangID() { return static_cast<LANGID>(GetSystemDefaultLCID() & LANGID_MASK); }

// Answers only the four name queries, with the text taken from the locale's row in LOCALES.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, int size) {
    const LocaleNames* names = findLocale(resolved(locale));
    if (names == nullptr || size < 0 || (size > 0 && buffer == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const wchar_t* text = nullptr;
    switch (type) {
        case LOCALE_SISO639LANGNAME: text = names->language; break;
        case LOCALE_SISO3166CTRYNAME: text = names->country; break;
        case LOCALE_SENGLANGUAGE: text = names->englishLanguage; break;
        case LOCALE_SENGCOUNTRY: text = names->englishCountry; break;
        // Any other query type fails after the locale check, with ERROR_INVALID_FLAGS.
        default: SetLastError(ERROR_INVALID_FLAGS); return 0;
    }
    return deliver(text, buffer, size);
}

}  // namespace os
