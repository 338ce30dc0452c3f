#pragma once
// The language codes of the language folders and settings ("EN_US", "DE_DE" ...) and the Windows
// language identifiers (LANGID) they stand for, and codes built from the system's locale settings.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vq {

struct LocaleRow {
    const wchar_t* code;
    std::uint16_t languageId;
};

// The table's rows in their fixed order; two codes may share one identifier.
const LocaleRow* localeRows();
std::size_t localeRowCount();

// The identifier of the first row whose code equals `code` exactly (case-sensitive); 0x0409, the
// identifier of "EN_US", when none does.
std::uint16_t localeNameToLangId(const std::wstring& code);
// The code of the first row with that identifier; "EN_US" when none has it.
std::wstring langIdToLocaleName(std::uint16_t languageId);

// GetLocaleInfoW of the locale and information type, upper-cased character by character; the
// empty text when the call fails.
std::wstring getLocaleInfoText(std::uint32_t lcid, std::uint32_t type);
// The ISO 639 language name, "_" and the ISO 3166 country name of the locale, upper case
// ("EN_US"). Locale 0x400 is the user's default, 0x800 the system's.
std::wstring localeNameFromLcid(std::uint32_t lcid);

}  // namespace vq
