#pragma once
// The texts the dialogs and list items show for a name, a path or a pair of names.
#include <string>

namespace tray {

// The text, or the fallback when the text is empty.
std::wstring textOrFallback(const std::wstring& text, const std::wstring& fallback);
// The base followed by the text in parentheses (no space between); the base alone for an empty text.
std::wstring appendTextInParentheses(const std::wstring& text, const std::wstring& base);
// The fallback when the text is empty, else message MSG_TWO_NAMES with both.
std::wstring formatTextWithFallback(const std::wstring& text, const std::wstring& fallback);
// The file name of the path; empty for an empty path.
std::wstring fileNameOrEmpty(const std::wstring& path);

}  // namespace tray
