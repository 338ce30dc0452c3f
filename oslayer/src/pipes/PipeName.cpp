#include "pipes/PipeName.h"

#include <cwchar>

#include "base/SocketPaths.h"
#include "os/Errors.h"
#include "os/Text.h"

namespace os::detail {

namespace {

constexpr wchar_t PIPE_PREFIX[] = L"\\\\.\\pipe\\";
constexpr std::size_t PIPE_PREFIX_LENGTH = sizeof PIPE_PREFIX / sizeof PIPE_PREFIX[0] - 1;

// A socket address holds 107 bytes; the folder is reached as "/proc/self/fd/N/" (up to 25 bytes),
// and the longest file of a pipe or device adds ".sock".
constexpr std::size_t MAX_STEM_BYTES = 72;

// Separators and control characters cannot be part of one file name; a unit that is no Unicode
// scalar value would have no UTF-8 form of its own, so two names could share one file.
bool isForbidden(wchar_t c) {
    return c < 0x20 || c == 0x7F || c == L'/' || c == L'\\' || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
}

}  // namespace

bool isPipePath(LPCWSTR path) {
    if (path == nullptr || std::wcslen(path) < PIPE_PREFIX_LENGTH) return false;
    for (std::size_t i = 0; i < PIPE_PREFIX_LENGTH; ++i)
        if (lowerAscii(path[i]) != PIPE_PREFIX[i]) return false;
    return true;
}

DWORD parseSocketName(const std::wstring& name, PipeName& out) {
    if (name.empty() || name == L"." || name == L"..") return ERROR_INVALID_NAME;
    for (wchar_t c : name)
        if (isForbidden(c)) return ERROR_INVALID_NAME;
    std::string stem = wideToUtf8(toUpperUnicode(name));
    if (stem.size() > MAX_STEM_BYTES) return ERROR_FILENAME_EXCED_RANGE;
    out.stem = std::move(stem);
    return ERROR_SUCCESS;
}

DWORD parsePipePath(LPCWSTR path, PipeName& out) {
    if (!isPipePath(path)) return ERROR_INVALID_NAME;
    return parseSocketName(path + PIPE_PREFIX_LENGTH, out);
}

}  // namespace os::detail
