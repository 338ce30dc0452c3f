#pragma once
// How Win32 functions hand a text to a caller's buffer of `size` characters. The two conventions
// are the system's own: most functions measure, the module file name functions cut.
#include <string>

#include "os/Types.h"

namespace os::detail {

// The text's length when it fits with its terminator (copied, terminated); else the size needed,
// terminator included, with the buffer untouched (GetCurrentDirectoryW, GetFullPathNameW ...).
DWORD deliverText(const std::wstring& text, LPWSTR buffer, DWORD size);

// The text's length when it fits with its terminator; else the text cut to size - 1 characters
// and terminated, the result `size` and the last error 122 (0 for a size of 0).
DWORD deliverCutText(const std::wstring& text, LPWSTR buffer, DWORD size);

}  // namespace os::detail
