/*
 * Fills one parameter's placeholders into a text in place. substituteParameter searches for "%"
 * plus the name and decides by the character that follows. It handles "%N%" itself, passes "%N:"
 * to expandSelectionPlaceholder and passes "%N!" to expandFormatPlaceholder. Each branch returns
 * the position where the search goes on. substituteParameters runs this once per parameter over
 * the same text, in list order.
 */
#include "foundation/ParameterPlaceholders.h"

#include "foundation/DateDisplay.h"
#include "foundation/EventTexts.h"
#include "foundation/HtmlMarkup.h"
#include "os/Text.h"

namespace tray {

namespace {

constexpr const wchar_t* DATE_FORMAT_WORD = L"DATE";

// "%N!format%" at `position`: the value in the format. Returns the position after the
// replacement, or after the needle when the placeholder is not closed.
std::size_t expandFormatPlaceholder(std::wstring& text, std::size_t position, std::size_t needleLength,
                                    const std::wstring& value, bool escape) {
    // Skips the needle and the "!". For "at %t!DATE% ok" with name "t": position 3, formatStart 6,
    // close 10, the format is "DATE", and the eight characters from position 3 are replaced.
    const std::size_t formatStart = position + needleLength + 1;
    const std::size_t close = text.find(L'%', formatStart);
    if (close == std::wstring::npos) return position + needleLength;
    std::wstring replacement = value;
    // The format word is compared upper-cased, so "date" or "Date" also formats the value as a
    // date.
    if (os::toUpperUnicode(text.substr(formatStart, close - formatStart)) == DATE_FORMAT_WORD)
        formatEpochSecondsText(value, replacement);
    // Escaping comes after formatting, so the date text is escaped as well.
    if (escape) replacement = escapeHtml(replacement, false);
    text.replace(position, close + 1 - position, replacement);
    return position + replacement.size();
}

}  // namespace

void substituteParameter(std::wstring& text, const std::wstring& name, const std::wstring& value, bool escape) {
    const std::wstring needle = L"%" + name;
    std::size_t position = 0;
    while (position < text.size()) {
        position = text.find(needle, position);
        if (position == std::wstring::npos) return;
        const std::size_t after = position + needle.size();
        // '\0' stands for the end of the text, so a needle at the very end matches no branch and
        // the text stays as it is.
        const wchar_t next = after < text.size() ? text[after] : L'\0';
        if (next == L'%') {
            const std::wstring inserted = escape ? escapeHtml(value, false) : value;
            text.replace(position, needle.size() + 1, inserted);
            // The search goes on after the inserted text, so a value that contains the needle
            // itself is not expanded again.
            position += inserted.size();
        } else if (next == L':') {
            position = expandSelectionPlaceholder(text, position, needle, value, escape);
        } else if (next == L'!') {
            position = expandFormatPlaceholder(text, position, needle.size(), value, escape);
        } else {
            // Not a placeholder of this parameter (for example "%NX"): the search goes on just
            // after the needle.
            position = after;
        }
    }
}

void substituteParameters(std::wstring& text, const std::vector<EventParameter>& parameters, bool escape) {
    // Each pass scans the whole text, so text inserted for an earlier parameter is searched again
    // by the later ones.
    for (const EventParameter& parameter : parameters) substituteParameter(text, parameter.first, parameter.second, escape);
}

}  // namespace tray
