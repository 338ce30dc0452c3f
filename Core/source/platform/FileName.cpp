/*
 * Puts the long-path prefix before paths at or beyond LONG_PATH_THRESHOLD, so that Windows file
 * calls accept them.
 */
#include "platform/FileName.h"

#include <cwchar>

namespace vq {

namespace {

constexpr const wchar_t* NETWORK_PATH_START = L"\\\\";
constexpr const wchar_t* DEVICE_PATH_START = L"\\\\.\\";

bool startsWith(const wchar_t* text, const wchar_t* start) { return std::wcsncmp(text, start, std::wcslen(start)) == 0; }

}  // namespace

void FileName::addLongPathPrefix() {
    // Shorter paths, and paths that already carry a prefix or use the device form, stay as they
    // are.
    if (length() < LONG_PATH_THRESHOLD) return;
    const wchar_t* text = c_str();
    if (startsWith(text, LONG_PATH_PREFIX) || startsWith(text, DEVICE_PATH_START)) return;
    // A network path has its two leading backslashes replaced by LONG_UNC_PREFIX, a path such as
    // "C:\..." gets LONG_PATH_PREFIX in front, and relative paths are left unchanged.
    if (startsWith(text, NETWORK_PATH_START)) {
        replace(0, static_cast<int>(std::wcslen(NETWORK_PATH_START)), LONG_UNC_PREFIX);
    } else if (text[1] == L':' && text[2] == PATH_SEPARATOR) {
        replace(0, 0, LONG_PATH_PREFIX);
    }
}

}  // namespace vq
