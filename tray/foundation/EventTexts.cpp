/*
 * Edits event texts in place: plain replacement, square brackets to angle brackets, an escaped
 * range replacement, and expansion of a choice placeholder from its own list.
 */
#include "foundation/EventTexts.h"

#include <algorithm>

#include "foundation/HtmlMarkup.h"

namespace tray {

void replaceAll(std::wstring& text, const std::wstring& searched, const std::wstring& replacement) {
    if (searched.empty()) return;
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again: "a" to "aa" in "a" gives "aa".
    for (std::size_t at = text.find(searched); at != std::wstring::npos;
         at = text.find(searched, at + replacement.size())) {
        text.replace(at, searched.size(), replacement);
    }
}

void bracketsToAngles(std::wstring& text) {
    std::replace(text.begin(), text.end(), L'[', L'<');
    std::replace(text.begin(), text.end(), L']', L'>');
}

void replaceRange(std::wstring& text, std::size_t position, std::size_t count, const std::wstring& value, bool escape) {
    text.replace(position, count, escape ? escapeHtml(value, false) : value);
}

std::size_t expandSelectionPlaceholder(std::wstring& text, std::size_t position, const std::wstring& key,
                                       const std::wstring& value, bool escape) {
    const std::size_t listStart = position + key.size() + 1;
    const std::size_t close = text.find(L'%', listStart);
    if (close == std::wstring::npos) return position + key.size();
    const std::wstring list = text.substr(listStart, close - listStart);
    std::wstring replacement = value;
    const std::size_t found = list.find(value);
    if (found != std::wstring::npos) {
        // Example: for text "%s:1=on:0=off%", key "%s" and value "0", the list is "1=on:0=off".
        // "0" is found at 5, the choice starts at 7 and runs to the list's end at 10, so the
        // placeholder becomes "off".
        const std::size_t choiceStart = std::min(found + value.size() + 1, list.size());
        const std::size_t choiceEnd = std::min(list.find(L':', choiceStart), list.size());
        replacement = list.substr(choiceStart, choiceEnd - choiceStart);
    }
    if (escape) replacement = escapeHtml(replacement, false);
    text.replace(position, close + 1 - position, replacement);
    return position + replacement.size();
}

}  // namespace tray
