#pragma once
// The markup pieces of the removal report that other pages show too: a name with its path as tool
// tip, and the pair of a lead program's name and the item's name.
#include <string>

namespace tray {

// A span showing the escaped text with the title as its tool tip: shortened (abbreviateText),
// broken into lines of 120 characters (breakLongText) and escaped.
std::wstring makeTitledSpanHtml(const std::wstring& title, const std::wstring& text);
// With both a lead name and a lead path: message MSG_TWO_NAMES with the lead name's span (its path
// as title) and the name's span (the path as title); otherwise the name's span alone.
std::wstring makeNamePairHtml(const std::wstring& leadPath, const std::wstring& path, const std::wstring& leadName,
                              const std::wstring& name);

}  // namespace tray
