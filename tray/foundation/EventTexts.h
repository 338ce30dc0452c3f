#pragma once
// Editing of the event texts of the configuration: replacements, markup written with square
// brackets, and the choice placeholders "%name:value=text:value=text%".
#include <cstddef>
#include <string>

namespace tray {

// Replaces every occurrence, searching on after each inserted replacement; an empty searched text
// changes nothing.
void replaceAll(std::wstring& text, const std::wstring& searched, const std::wstring& replacement);
// "[" becomes "<" and "]" becomes ">": the configuration files write markup with square brackets.
void bracketsToAngles(std::wstring& text);
// Replaces `count` characters at `position` by the value, HTML-escaped (spaces kept) with `escape`.
void replaceRange(std::wstring& text, std::size_t position, std::size_t count, const std::wstring& value, bool escape);
// At `position` the text holds `key` ("%" + name), ":" and a list of choices up to the next "%".
// The whole placeholder becomes the text after the value's first occurrence in the list (past the
// one separator character that follows it) up to the next ":", or the value itself when the list
// does not hold it. Returns the position after the replacement; without a closing "%" nothing
// changes and the position after the key comes back.
std::size_t expandSelectionPlaceholder(std::wstring& text, std::size_t position, const std::wstring& key,
                                       const std::wstring& value, bool escape);

}  // namespace tray
