/*
 * Hands a string to a caller's wide buffer under the header's two Win32 conventions, both copying
 * through one terminating helper.
 */
#include "base/TextDelivery.h"

#include <algorithm>

#include "os/Errors.h"

namespace os::detail {

namespace {

// Needs room for length + 1 characters; returns length, the terminator not counted.
DWORD copyTerminated(const std::wstring& text, std::size_t length, LPWSTR buffer) {
    std::copy_n(text.begin(), length, buffer);
    buffer[length] = L'\0';
    return static_cast<DWORD>(length);
}

}  // namespace

DWORD deliverText(const std::wstring& text, LPWSTR buffer, DWORD size) {
    if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
    return copyTerminated(text, text.size(), buffer);
}

DWORD deliverCutText(const std::wstring& text, LPWSTR buffer, DWORD size) {
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (text.size() >= size) {
        // Text "abc" with size 3: copies "ab", writes the terminator at index 2 and returns 3.
        copyTerminated(text, size - 1, buffer);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return copyTerminated(text, text.size(), buffer);
}

}  // namespace os::detail
