/*
 * Builds a locale name from the system's English language and country names, joined by a hyphen,
 * and gives an empty name when the locale is unknown.
 */
#include <string>

#include "os/Errors.h"
#include "os/Locale.h"
#include "platform/PlatformInfo.h"
#include "utility/Log.h"

namespace vq {

namespace {

constexpr int LOCALE_TEXT_ROOM = 128;
constexpr const wchar_t* LOCALE_NAME_JOINT = L"-";
constexpr const wchar_t* LOCALE_INFO_FAILED = L"Unable to retrieve locale info:";

}  // namespace

StackStringTempl<> getLocaleName(os::LCID locale) {
    // The buffers start zeroed and each call is given one character less than their room, so the
    // last character always stays a terminator.
    wchar_t language[LOCALE_TEXT_ROOM] = {};
    wchar_t country[LOCALE_TEXT_ROOM] = {};
    // The language's outcome shows in the country's: both fail for a locale the system lacks.
    os::GetLocaleInfoW(locale, os::LOCALE_SENGLANGUAGE, language, LOCALE_TEXT_ROOM - 1);
    // Only the country's result is checked; on failure the system error code is logged and an
    // empty name is returned.
    if (os::GetLocaleInfoW(locale, os::LOCALE_SENGCOUNTRY, country, LOCALE_TEXT_ROOM - 1) == 0) {
        const os::DWORD error = os::GetLastError();
        VQ_LOG_WARNING(LOCALE_INFO_FAILED + std::to_wstring(error));
        return StackStringTempl<>();
    }
    // Gives names such as "English-United States".
    StackStringTempl<> name(language);
    name.append(LOCALE_NAME_JOINT);
    name.append(country);
    return name;
}

StackStringTempl<> getUserDefaultLocaleName() { return getLocaleName(os::GetUserDefaultLCID()); }

}  // namespace vq
