/*
 * Maps between the product's uppercase locale codes, such as EN_US, and 16-bit language
 * identifiers through a fixed table, and builds the same LANGUAGE_COUNTRY form from the platform's
 * locale information. Both table lookups scan linearly and take the first matching row. When no
 * row matches they fall back to EN_US or its identifier. localeNameFromLcid supplies the user and
 * system locale codes that LanguagePickedFile uses as fallbacks.
 */
#include "UI/LocaleTable.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "os/Locale.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

// Returned by localeNameToLangId for any code not in the table.
constexpr std::uint16_t ENGLISH_UNITED_STATES_ID = 0x0409;
// Returned by langIdToLocaleName for any identifier not in the table.
constexpr const wchar_t* ENGLISH_UNITED_STATES = L"EN_US";
// Room, in wide characters, for one locale string from GetLocaleInfoW.
constexpr int LOCALE_INFO_BUFFER = 512;

// The list is the product's own: some codes and identifiers differ from the platform's names for
// the same language, and AZ_AZ and BA_RU share 0x082C.
constexpr LocaleRow LOCALE_ROWS[] = {
    {L"AF_ZA", 0x0436}, {L"SQ_AL", 0x041C}, {L"GSW_FR", 0x0484}, {L"AM_ET", 0x045E},
    {L"AR_DZ", 0x1401}, {L"AR_BH", 0x3C01}, {L"AR_EG", 0x0C01}, {L"AR_IQ", 0x0801},
    {L"AR_JO", 0x2C01}, {L"AR_KW", 0x3401}, {L"AR_LB", 0x3001}, {L"AR_LY", 0x1001},
    {L"AR_MA", 0x1801}, {L"AR_OM", 0x2001}, {L"AR_QA", 0x4001}, {L"AR_SA", 0x0401},
    {L"AR_SY", 0x2801}, {L"AR_TN", 0x1C01}, {L"AR_AE", 0x3801}, {L"AR_YE", 0x2401},
    {L"HY_AM", 0x042B}, {L"AS_IN", 0x044D}, {L"AZ_AZ", 0x082C}, {L"BA_RU", 0x082C},
    {L"EU_ES", 0x042D}, {L"BE_BY", 0x0423}, {L"BN_IN", 0x0445}, {L"BS_BA", 0x201A},
    {L"BR_FR", 0x047E}, {L"BG_BG", 0x0402}, {L"CA_ES", 0x0403}, {L"ZH_HQ", 0x0C04},
    {L"ZH_MO", 0x1404}, {L"ZH_SG", 0x1004}, {L"ZH_CN", 0x0804}, {L"ZH_TW", 0x0404},
    {L"CO_FR", 0x0483}, {L"HR_BA", 0x101A}, {L"HR_HR", 0x041A}, {L"CS_CZ", 0x0405},
    {L"DA_DK", 0x0406}, {L"DBZ_AF", 0x048C}, {L"DV_MV", 0x0465}, {L"NL_BE", 0x0813},
    {L"NL_NL", 0x0413}, {L"EN_AU", 0x0C09}, {L"EN_BE", 0x2809}, {L"EN_CA", 0x1009},
    {L"EN_CB", 0x2409}, {L"EN_IN", 0x4009}, {L"EN_IE", 0x1809}, {L"EN_JM", 0x2009},
    {L"EN_MY", 0x4409}, {L"EN_NZ", 0x1409}, {L"EN_PH", 0x3409}, {L"EN_SG", 0x4809},
    {L"EN_ZA", 0x1C09}, {L"EN_TT", 0x2C09}, {L"EN_GB", 0x0809}, {L"EN_US", 0x0409},
    {L"EN_ZW", 0x3009}, {L"ET_EE", 0x0425}, {L"FO_FO", 0x0438}, {L"FIL_PH", 0x0464},
    {L"FI_FI", 0x040B}, {L"FR_BE", 0x080C}, {L"FR_CA", 0x0C0C}, {L"FR_FR", 0x040C},
    {L"FR_LU", 0x140C}, {L"FR_MC", 0x180C}, {L"FR_CH", 0x100C}, {L"FY_NL", 0x0462},
    {L"GL_ES", 0x0456}, {L"CA_GE", 0x0437}, {L"DE_AT", 0x0C07}, {L"DE_DE", 0x0407},
    {L"DE_LI", 0x1407}, {L"DE_LU", 0x1007}, {L"DE_CH", 0x0807}, {L"EL_GR", 0x0408},
    {L"KL_GL", 0x046F}, {L"GU_IN", 0x0447}, {L"HA_NG", 0x0468}, {L"HE_IL", 0x040D},
    {L"HI_IN", 0x0439}, {L"HU_HU", 0x040E}, {L"IS_IS", 0x040F}, {L"IG_NG", 0x0470},
    {L"ID_ID", 0x0421}, {L"IU_CA", 0x085D}, {L"GA_IE", 0x083C}, {L"IT_IT", 0x0410},
    {L"IT_CH", 0x0810}, {L"JA_JP", 0x0411}, {L"KN_IN", 0x044B}, {L"KK_KZ", 0x043F},
    {L"KH_KH", 0x0453}, {L"QUT_GT", 0x0486}, {L"RW_RW", 0x0487}, {L"KOK_IN", 0x0457},
    {L"KO_KR", 0x0412}, {L"KY_KG", 0x0440}, {L"LO_LA", 0x0454}, {L"LV_LV", 0x0426},
    {L"LT_LT", 0x0427}, {L"DSB_DE", 0x082E}, {L"LB_LU", 0x046E}, {L"MK_MK", 0x042F},
    {L"MS_BN", 0x083E}, {L"MS_MY", 0x043E}, {L"ML_IN", 0x044C}, {L"MT_MT", 0x043A},
    {L"MI_NZ", 0x0481}, {L"ARN_CL", 0x047A}, {L"MR_IN", 0x044E}, {L"MOH_CA", 0x047C},
    {L"MN_MN", 0x0450}, {L"MN_CN", 0x0850}, {L"NE_NP", 0x0461}, {L"NO_NO", 0x0414},
    {L"OC_FR", 0x0482}, {L"OR_IN", 0x0448}, {L"PS_AF", 0x0463}, {L"FA_IR", 0x0429},
    {L"PL_PL", 0x0415}, {L"PT_BR", 0x0416}, {L"PT_PT", 0x0816}, {L"PA_IN", 0x0446},
    {L"QUZ_BO", 0x046B}, {L"QUZ_EC", 0x086B}, {L"QUZ_PE", 0x0C6B}, {L"RO_RO", 0x0418},
    {L"RM_CH", 0x0417}, {L"RU_RU", 0x0419}, {L"SE_FI", 0x243B}, {L"SE_NO", 0x103B},
    {L"SE_SE", 0x143B}, {L"SA_IN", 0x044F}, {L"SR_BA", 0x7C1A}, {L"SR_SP", 0x0C1A},
    {L"SR_CS", 0x081A}, {L"NS_ZA", 0x046C}, {L"TN_ZA", 0x0432}, {L"SI_LK", 0x045B},
    {L"SK_SK", 0x041B}, {L"SL_SI", 0x0424}, {L"ES_AR", 0x2C0A}, {L"ES_BO", 0x400A},
    {L"ES_CL", 0x340A}, {L"ES_CO", 0x240A}, {L"ES_CR", 0x140A}, {L"ES_DO", 0x1C0A},
    {L"ES_EC", 0x300A}, {L"ES_SV", 0x440A}, {L"ES_GT", 0x100A}, {L"ES_HN", 0x480A},
    {L"ES_MX", 0x080A}, {L"ES_NI", 0x4C0A}, {L"ES_PA", 0x180A}, {L"ES_PY", 0x3C0A},
    {L"ES_PE", 0x280A}, {L"ES_PR", 0x500A}, {L"ES_ES", 0x040A}, {L"ES_US", 0x0C0A},
    {L"ES_UY", 0x380A}, {L"ES_VE", 0x200A}, {L"SW_KE", 0x0441}, {L"SV_FI", 0x081D},
    {L"SV_SE", 0x041D}, {L"SYR_SY", 0x045A}, {L"TG_TJ", 0x0428}, {L"TMZ_DZ", 0x085F},
    {L"TA_IN", 0x0449}, {L"TT_RU", 0x0444}, {L"TE_IN", 0x044A}, {L"TH_TH", 0x041E},
    {L"BO_CN", 0x0451}, {L"TR_TR", 0x041F}, {L"TK_TM", 0x0442}, {L"UG_CN", 0x0480},
    {L"UK_UA", 0x0422}, {L"WEN_DE", 0x042E}, {L"UR_PK", 0x0420}, {L"UZ_UZ", 0x0843},
    {L"VI_VN", 0x042A}, {L"CY_GB", 0x0452}, {L"WO_SN", 0x0488}, {L"XH_ZA", 0x0434},
    {L"SAH_RU", 0x0485}, {L"II_CN", 0x0478}, {L"YO_NG", 0x046A}, {L"ZU_ZA", 0x0435},
};

}  // namespace

// The table has static storage, so the pointer stays valid for the whole run; localeRowCount gives
// its length.
const LocaleRow* localeRows() { return LOCALE_ROWS; }
std::size_t localeRowCount() { return std::size(LOCALE_ROWS); }

std::uint16_t localeNameToLangId(const std::wstring& code) {
    // The comparison is exact and case-sensitive, so a lowercase en_us misses and yields the
    // fallback.
    auto found = std::find_if(std::begin(LOCALE_ROWS), std::end(LOCALE_ROWS),
                              [&code](const LocaleRow& row) { return code == row.code; });
    // For example, AR_EG gives 0x0C01, while XX_YY, absent from the table, gives 0x0409.
    return found == std::end(LOCALE_ROWS) ? ENGLISH_UNITED_STATES_ID : found->languageId;
}

std::wstring langIdToLocaleName(std::uint16_t languageId) {
    auto found = std::find_if(std::begin(LOCALE_ROWS), std::end(LOCALE_ROWS),
                              [languageId](const LocaleRow& row) { return row.languageId == languageId; });
    // Where two rows share an identifier the earlier row wins, so 0x082C always gives AZ_AZ and
    // never BA_RU.
    return found == std::end(LOCALE_ROWS) ? ENGLISH_UNITED_STATES : found->code;
}

std::wstring getLocaleInfoText(std::uint32_t lcid, std::uint32_t type) {
    std::vector<wchar_t> buffer(LOCALE_INFO_BUFFER, L'\0');
    // GetLocaleInfoW returns 0 on failure; an empty string then stands in for that part of the
    // name.
    if (os::GetLocaleInfoW(lcid, type, buffer.data(), LOCALE_INFO_BUFFER) == 0) return std::wstring();
    std::wstring text(buffer.data());
    // Uppercased to match the table codes and the folder names that LanguagePickedFile compares
    // against.
    toUpper(text);
    return text;
}

std::wstring localeNameFromLcid(std::uint32_t lcid) {
    // For a locale whose ISO 639 name is en and whose ISO 3166 country is US, this gives EN_US. If
    // both queries fail the result is a lone underscore, not an empty string.
    return getLocaleInfoText(lcid, os::LOCALE_SISO639LANGNAME) + L"_" + getLocaleInfoText(lcid, os::LOCALE_SISO3166CTRYNAME);
}

}  // namespace vq
