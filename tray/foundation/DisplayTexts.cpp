/*
 * Picks a display text: each helper returns the fallback or base for an empty text, and otherwise
 * combines the texts, a pair of names through message MSG_TWO_NAMES.
 */
#include "foundation/DisplayTexts.h"

#include "foundation/TextShapes.h"
#include "foundation/TrayMessageIds.h"
#include "foundation/TrayTexts.h"

namespace tray {

std::wstring textOrFallback(const std::wstring& text, const std::wstring& fallback) {
    return text.empty() ? fallback : text;
}

std::wstring appendTextInParentheses(const std::wstring& text, const std::wstring& base) {
    return text.empty() ? base : base + L"(" + text + L")";
}

std::wstring formatTextWithFallback(const std::wstring& text, const std::wstring& fallback) {
    return text.empty() ? fallback : formatMessageText(MSG_TWO_NAMES, {text, fallback});
}

// An empty path is returned without calling getFileNamePart.
std::wstring fileNameOrEmpty(const std::wstring& path) { return path.empty() ? path : getFileNamePart(path); }

}  // namespace tray
