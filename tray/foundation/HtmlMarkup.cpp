/*
 * Builds the pieces of markup for the tray pages. escapeHtml and escapeHtmlAttribute share one
 * escaper and differ only in the reference written for a backslash; escapeHtml picks that
 * reference from the LanguageLocale setting on each call. Resource addresses, the status image,
 * titled spans and localised links are assembled from the given texts and the library's string
 * table.
 */
#include "foundation/HtmlMarkup.h"

#include "UI/UiSettings.h"
#include "os/Resources.h"
#include "os/Text.h"

namespace tray {

namespace {

constexpr int WORST_STATUS_LEVEL = 4;
constexpr const wchar_t* SKIN_LIBRARY = L"PanelSkin.dll/";
constexpr const wchar_t* PLAIN_BACKSLASH = L"&#92;";

const wchar_t* backslashReference() {
    const std::wstring& language = vq::uiSettings.LanguageLocale;
    if (os::equalsNoCase(language, L"JA_JP")) return L"&#165;";
    if (os::equalsNoCase(language, L"KO_KR")) return L"&#8361;";
    return PLAIN_BACKSLASH;
}

// The string of the library's table; empty when it has none.
std::wstring libraryString(os::HMODULE library, std::uint32_t id) {
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource's own read-only text,
    // which is not terminated, and returns its length; the copy uses that length.
    const int length = os::LoadStringW(library, id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 && text != nullptr ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

std::wstring escapeWith(const std::wstring& text, const wchar_t* backslash, bool spacesAsNbsp) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
            case L'<': out += L"&lt;"; break;
            case L'>': out += L"&gt;"; break;
            case L'&': out += L"&amp;"; break;
            case L'"': out += L"&quot;"; break;
            case L'\\': out += backslash; break;
            case L'#': out += L"&#35;"; break;
            case L':': out += L"&#58;"; break;
            case L'(': out += L"&#40;"; break;
            case L')': out += L"&#41;"; break;
            case L'\'': out += L"&#39;"; break;
            case L' ':
                if (spacesAsNbsp)
                    out += L"&nbsp;";
                else
                    out += c;
                break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::wstring escapeHtml(const std::wstring& text, bool spacesAsNbsp) {
    return escapeWith(text, backslashReference(), spacesAsNbsp);
}

std::wstring escapeHtmlAttribute(const std::wstring& text) { return escapeWith(text, PLAIN_BACKSLASH, false); }

std::wstring makeResourceUrl(const std::wstring& name, const std::wstring& languageFolder, bool doubledSeparator) {
    if (languageFolder.empty()) return name;
    // The doubled separator writes two backslash characters between the language folder and the
    // library name.
    return L"res://" + languageFolder + (doubledSeparator ? L"\\\\" : L"\\") + SKIN_LIBRARY + name;
}

std::wstring makeStatusImageHtml(int level) {
    // Out-of-range levels, such as -1 or 7, become 4 and show status_4.png.
    if (level < 0 || level > WORST_STATUS_LEVEL) level = WORST_STATUS_LEVEL;
    return L"<img src=\"status_" + std::to_wstring(level) + L".png\">";
}

void makeTitledSpan(const std::wstring& text, const std::wstring& title, std::wstring& out) {
    out += L"<span style=\"cursor:pointer\" title=\"" + title + L"\">" + text + L"</span>";
}

bool makeLocalizedLink(os::HMODULE library, const std::wstring& locale, std::uint32_t idA, std::uint32_t idB,
                       std::wstring& out) {
    // String B is loaded first and alone decides the result. With A missing or empty, out is left
    // unchanged and true still comes back.
    const std::wstring textB = libraryString(library, idB);
    if (textB.empty()) return false;
    const std::wstring textA = libraryString(library, idA);
    if (!textA.empty()) {
        // The country is the locale's last two characters, so "en-US" gives "us"; a locale shorter
        // than two characters is used whole.
        const std::wstring country = locale.size() >= 2 ? locale.substr(locale.size() - 2) : locale;
        out = textA + os::toLowerUnicode(country) + textB;
    }
    return true;
}

}  // namespace tray
