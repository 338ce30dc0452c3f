/*
 * Checks a MessageBox type word and turns it into the buttons, icon and default button that the
 * desktop shows.
 */
#include "protocol/ShellRequests.h"

#include "os/Windows.h"

namespace os::protocol {

bool readMessageBoxStyle(std::uint32_t type, MessageBoxStyle& out) {
    constexpr std::uint32_t BUTTONS_MASK = 0x0F;
    constexpr std::uint32_t ICON_MASK = 0xF0;
    constexpr std::uint32_t DEFAULT_MASK = 0xF00;
    // Any bit beyond the low three nibbles (buttons, icon, default) makes the style unshowable.
    if ((type & ~(BUTTONS_MASK | ICON_MASK | DEFAULT_MASK)) != 0) return false;
    switch (type & BUTTONS_MASK) {
        case MB_OK: out.buttons = {IDOK}; break;
        case MB_OKCANCEL: out.buttons = {IDOK, IDCANCEL}; break;
        case MB_ABORTRETRYIGNORE: out.buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
        case MB_YESNOCANCEL: out.buttons = {IDYES, IDNO, IDCANCEL}; break;
        case MB_YESNO: out.buttons = {IDYES, IDNO}; break;
        case MB_RETRYCANCEL: out.buttons = {IDRETRY, IDCANCEL}; break;
        // Button values from 6 to 15 are refused here.
        default: return false;
    }
    const std::uint32_t icon = type & ICON_MASK;
    if (icon != 0 && icon != MB_ICONHAND && icon != MB_ICONQUESTION && icon != MB_ICONEXCLAMATION &&
        icon != MB_ICONASTERISK) {
        return false;
    }
    // The masked value is kept unshifted, so MB_ICONQUESTION stays 0x20.
    out.icon = static_cast<int>(icon);
    // Example: 0x124 gives MB_YESNO {IDYES, IDNO}, a question icon and default 1, which is IDNO
    // and valid. 0x204 gives default 2, which is past both buttons, so the result is false. `out`
    // may already be partly filled on false.
    out.defaultButton = static_cast<int>((type & DEFAULT_MASK) >> 8);
    return out.defaultButton < static_cast<int>(out.buttons.size());
}

}  // namespace os::protocol
