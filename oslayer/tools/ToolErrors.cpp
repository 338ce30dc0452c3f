/*
 * Turns a Win32 code into the system's message text, with FormatMessageW allocating the buffer,
 * and also into a form with the code appended.
 */
#include "ToolErrors.h"

#include "os/System.h"
#include "os/Text.h"

namespace machinetool {

std::string systemText(os::DWORD code) {
    os::LPWSTR text = nullptr;
    const os::DWORD length = os::FormatMessageW(
        os::FORMAT_MESSAGE_FROM_SYSTEM | os::FORMAT_MESSAGE_IGNORE_INSERTS | os::FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
        code, 0, reinterpret_cast<os::LPWSTR>(&text), 0, os::FormatMessageArguments{});
    // A code with no system text gives the empty text, and systemErrorText then prints the code
    // alone.
    if (length == 0) return std::string();
    std::wstring line(text, length);
    os::LocalFree(text);
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
    return os::wideToUtf8(line);
}

std::string systemErrorText(os::DWORD code) {
    const std::string text = systemText(code);
    return (text.empty() ? std::string() : text + " ") + "(error " + std::to_string(code) + ")";
}

}  // namespace machinetool
