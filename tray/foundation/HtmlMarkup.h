#pragma once
// Markup for the tray's HTML pages: escaping of texts, the status image, a titled span, the
// addresses of pages and images inside the skin library, and a localised link.
#include <cstdint>
#include <string>

#include "os/Types.h"

namespace tray {

// The text with < > & " # : ( ) ' and the backslash written as character references, so it can
// stand in an element or an attribute value. The backslash becomes the yen sign for a Japanese
// user interface and the won sign for a Korean one (the LanguageLocale setting, in any case), as
// those fonts draw it; spaces become "&nbsp;" only with `spacesAsNbsp`.
std::wstring escapeHtml(const std::wstring& text, bool spacesAsNbsp);

// An attribute value that the page hands back (an item id, a message key, an option's value),
// escaped as escapeHtml escapes it but with the backslash kept a backslash in every language, so
// the value reads back exactly as it was written.
std::wstring escapeHtmlAttribute(const std::wstring& text);

// "res://" + folder + one or two backslashes + "PanelSkin.dll/" + name; the name alone without a
// language folder. The address is relative to the program folder, the tray's current directory.
std::wstring makeResourceUrl(const std::wstring& name, const std::wstring& languageFolder, bool doubledSeparator);

// The image of a status level 0..4; any other level is drawn as 4.
std::wstring makeStatusImageHtml(int level);

// Appends a span that shows `text` with `title` as its tool tip. Neither is escaped here: the
// callers pass texts they have escaped.
void makeTitledSpan(const std::wstring& text, const std::wstring& title, std::wstring& out);

// out := text A + the last two letters of the locale code in lower case + text B, when the library
// has both strings and neither is empty; true when string B is there.
bool makeLocalizedLink(os::HMODULE library, const std::wstring& locale, std::uint32_t idA, std::uint32_t idB,
                       std::wstring& out);

}  // namespace tray
