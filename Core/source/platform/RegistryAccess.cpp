/*
 * Wraps registry reads and key opens. Queried sizes and data are adjusted so that string values
 * always come with their NUL terminators. Under WOW64, the registry view a key is opened in is
 * picked from the key's own name.
 */
#include "platform/RegistryAccess.h"

#include <algorithm>
#include <string>
#include <vector>

#include "os/Errors.h"
#include "os/Text.h"
#include "platform/PlatformInfo.h"

namespace vq {

namespace {

// The size in bytes of one UTF-16 NUL.
constexpr os::DWORD TERMINATOR_BYTES = 2;
constexpr std::size_t VIEW_MARK_SEARCH_LENGTH = 255;
constexpr const wchar_t* VIEW_MARK = L"WOW6432NODE";

// NUL characters that REG_SZ (one) and REG_MULTI_SZ (two) data end with; 0 for other types.
os::DWORD terminatorsRequired(os::DWORD type) {
    if (type == os::REG_SZ) return 1;
    if (type == os::REG_MULTI_SZ) return 2;
    return 0;
}

// How many of the required terminators the data lacks: the last whole characters are looked at
// from the end, as long as they are NUL and fewer than `required` were found.
os::DWORD missingTerminators(const os::BYTE* data, os::DWORD size, os::DWORD required) {
    // Worked example: REG_SZ "AB" stored as 4 bytes has no trailing NUL pair, so found is 0 and
    // one terminator is missing. For a size of 5, the odd byte is dropped and the scan starts at
    // 4.
    os::DWORD found = 0;
    for (os::DWORD end = size - size % TERMINATOR_BYTES; found < required && end >= TERMINATOR_BYTES;
         end -= TERMINATOR_BYTES) {
        if (data[end - 2] != 0 || data[end - 1] != 0) break;
        ++found;
    }
    return required - found;
}

}  // namespace

os::LONG queryRegistryValue(os::HKEY key, const wchar_t* valueName, os::DWORD* reserved, os::DWORD* type,
                            os::BYTE* data, os::DWORD* size) {
    // The caller's buffer is zeroed first, so any terminator added to the reported size is already
    // present in the data as zero bytes.
    const os::DWORD callersSize = size != nullptr ? *size : 0;
    if (data != nullptr && size != nullptr) std::fill(data, data + callersSize, os::BYTE{0});
    os::DWORD valueType = os::REG_NONE;
    os::LONG status = os::RegQueryValueExW(key, valueName, reserved, &valueType, data, size);
    const os::DWORD required = terminatorsRequired(valueType);
    if (required != 0 && size != nullptr) {
        // A size-only query, or a buffer that was too small, is told to allow room for every
        // terminator.
        if (data == nullptr && status == os::ERROR_SUCCESS) {
            *size += required * TERMINATOR_BYTES;
        } else if (data != nullptr && status == static_cast<os::LONG>(os::ERROR_MORE_DATA)) {
            *size += required * TERMINATOR_BYTES;
        } else if (data != nullptr && status == os::ERROR_SUCCESS) {
            *size += missingTerminators(data, *size, required) * TERMINATOR_BYTES;
            // If "AB" came back in exactly 4 bytes, the reported size becomes 6. That exceeds a
            // 4-byte buffer, so the result becomes ERROR_MORE_DATA and the caller retries with
            // more room.
            if (*size > callersSize) status = static_cast<os::LONG>(os::ERROR_MORE_DATA);
        }
    }
    if (type != nullptr) *type = valueType;
    return status;
}

std::optional<std::wstring> readRegistryText(os::HKEY key, const wchar_t* valueName) {
    os::DWORD type = os::REG_NONE;
    os::DWORD size = 0;
    // The first call only learns the size. Types other than REG_SZ give nullopt.
    if (queryRegistryValue(key, valueName, nullptr, &type, nullptr, &size) != os::ERROR_SUCCESS || type != os::REG_SZ)
        return std::nullopt;
    std::vector<os::BYTE> data(size);
    if (queryRegistryValue(key, valueName, nullptr, &type, data.data(), &size) != os::ERROR_SUCCESS ||
        type != os::REG_SZ)
        return std::nullopt;
    const std::wstring text = os::fromUtf16le(data.data(), size);
    // Text after the first NUL is dropped.
    return text.substr(0, text.find(L'\0'));
}

os::LONG openRegistryKey(os::HKEY root, const wchar_t* subKey, os::DWORD options, os::REGSAM access, os::HKEY* result) {
    // Under WOW64 only the first VIEW_MARK_SEARCH_LENGTH characters are checked, without regard to
    // case. A name containing the mark opens the 32-bit view; any other name opens the 64-bit
    // view.
    if (isWow64() && subKey != nullptr) {
        std::wstring head(subKey, std::min(std::wcslen(subKey), VIEW_MARK_SEARCH_LENGTH));
        const bool names32BitView = os::toUpperUnicode(head).find(VIEW_MARK) != std::wstring::npos;
        access |= names32BitView ? os::KEY_WOW64_32KEY : os::KEY_WOW64_64KEY;
    }
    return os::RegOpenKeyExW(root, subKey, options, access, result);
}

}  // namespace vq
