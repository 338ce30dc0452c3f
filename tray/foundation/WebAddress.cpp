/*
 * Decides whether a text is an absolute http or https address. The scheme is matched ignoring
 * case, and a host must follow it. The whole text is then scanned for characters that would break
 * it as one quoted argument.
 */
#include "foundation/WebAddress.h"

#include <cwctype>

namespace tray {

namespace {

bool startsWithIgnoringCase(const std::wstring& text, const wchar_t* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != L'\0'; ++i) {
        // Only the text is lowered, so the prefix must be given in lower case.
        if (i >= text.size() || static_cast<wchar_t>(std::towlower(text[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool isWebAddress(const std::wstring& address) {
    std::size_t hostStart = 0;
    if (startsWithIgnoringCase(address, L"http://")) {
        hostStart = 7;
    } else if (startsWithIgnoringCase(address, L"https://")) {
        hostStart = 8;
    } else {
        return false;
    }
    if (hostStart >= address.size() || address[hostStart] == L'/') return false;
    for (wchar_t c : address) {
        // Rejects the space and every C0 control (c <= ' '), DEL, the double quote and the C1
        // controls 0x80-0x9F.
        if (c <= L' ' || c == 0x7F || c == L'"' || (c >= 0x80 && c <= 0x9F)) return false;
    }
    return true;
}

}  // namespace tray
