// The locales the layer knows, and the machine's default locales.
#include "os/Locale.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string>

#include "os/Errors.h"

namespace os {

namespace {

constexpr LCID ENGLISH_UNITED_STATES = 0x0409;
constexpr LCID LANGID_MASK = 0xFFFF;

struct LocaleNames {
    LCID id;
    const wchar_t* language;  // ISO 639
    const wchar_t* country;   // ISO 3166
    const wchar_t* englishLanguage;
    const wchar_t* englishCountry;
};

// The locales of the languages the product ships, and a few neighbours of them.
constexpr LocaleNames LOCALES[] = {
    {0x0404, L"zh", L"TW", L"Chinese", L"Taiwan"},
    {0x0405, L"cs", L"CZ", L"Czech", L"Czech Republic"},
    {0x0407, L"de", L"DE", L"German", L"Germany"},
    {0x0409, L"en", L"US", L"English", L"United States"},
    {0x040A, L"es", L"ES", L"Spanish", L"Spain"},
    {0x040C, L"fr", L"FR", L"French", L"France"},
    {0x0410, L"it", L"IT", L"Italian", L"Italy"},
    {0x0411, L"ja", L"JP", L"Japanese", L"Japan"},
    {0x0412, L"ko", L"KR", L"Korean", L"Korea"},
    {0x0413, L"nl", L"NL", L"Dutch", L"Netherlands"},
    {0x0415, L"pl", L"PL", L"Polish", L"Poland"},
    {0x0416, L"pt", L"BR", L"Portuguese", L"Brazil"},
    {0x0419, L"ru", L"RU", L"Russian", L"Russia"},
    {0x041D, L"sv", L"SE", L"Swedish", L"Sweden"},
    {0x0804, L"zh", L"CN", L"Chinese", L"People's Republic of China"},
    {0x0807, L"de", L"CH", L"German", L"Switzerland"},
    {0x0809, L"en", L"GB", L"English", L"United Kingdom"},
    {0x080C, L"fr", L"BE", L"French", L"Belgium"},
    {0x0816, L"pt", L"PT", L"Portuguese", L"Portugal"},
    {0x0C07, L"de", L"AT", L"German", L"Austria"},
    {0x0C0A, L"es", L"ES", L"Spanish", L"Spain"},
    {0x0C0C, L"fr", L"CA", L"French", L"Canada"},
};

const LocaleNames* findLocale(LCID id) {
    auto found = std::find_if(std::begin(LOCALES), std::end(LOCALES), [id](const LocaleNames& l) { return l.id == id; });
    return found == std::end(LOCALES) ? nullptr : found;
}

LCID defaultLocale(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') return ENGLISH_UNITED_STATES;
    char* end = nullptr;
    errno = 0;
    unsigned long parsed = std::strtoul(value, &end, 16);
    if (errno != 0 || *end != '\0' || findLocale(static_cast<LCID>(parsed)) == nullptr) return ENGLISH_UNITED_STATES;
    return static_cast<LCID>(parsed);
}

}  // namespace

LCID GetUserDefaultLCID() { return defaultLocale(USER_LOCALE_VARIABLE); }
LCID GetSystemDefaultLCID() { return defaultLocale(SYSTEM_LOCALE_VARIABLE); }
LANGID GetUserDefaultLangID() { return static_cast<LANGID>(GetUserDefaultLCID() & LANGID_MASK); }
LANGID GetSystemDefaultLangID() { return static_cast<LANGID>(GetSystemDefaultLCID() & LANGID_MASK); }

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, int size) {
    if (locale == LOCALE_USER_DEFAULT) locale = GetUserDefaultLCID();
    if (locale == LOCALE_SYSTEM_DEFAULT) locale = GetSystemDefaultLCID();
    const LocaleNames* names = findLocale(locale);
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
        default: SetLastError(ERROR_INVALID_FLAGS); return 0;
    }
    std::wstring value(text);
    int needed = static_cast<int>(value.size()) + 1;
    if (size == 0) return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(value.begin(), value.end(), buffer);
    buffer[value.size()] = L'\0';
    return needed;
}

}  // namespace os
