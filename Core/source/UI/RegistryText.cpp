/*
 * Implements readTerminatedText. It does one read into a buffer sized for the expected length, and
 * a second read at the reported size if the first was too small. It then checks that the data are
 * UTF-16 text ending in a terminator.
 */
#include "RegistryText.h"

#include <vector>

#include "os/Errors.h"
#include "os/Text.h"

namespace vq {

std::optional<std::wstring> readTerminatedText(os::HKEY key, const wchar_t* name, os::DWORD firstReadCharacters,
                                               RegistryValueQuery query) {
    std::vector<os::BYTE> data(firstReadCharacters * sizeof(char16_t));
    os::DWORD type = 0;
    os::DWORD size = static_cast<os::DWORD>(data.size());
    os::LONG result = query(key, name, nullptr, &type, data.data(), &size);
    if (result == static_cast<os::LONG>(os::ERROR_MORE_DATA) ||
        result == static_cast<os::LONG>(os::ERROR_INSUFFICIENT_BUFFER)) {
        data.resize(size);
        result = query(key, name, nullptr, &type, data.data(), &size);
    }
    // For example, abc stored with its terminator is 8 bytes with bytes 6 and 7 zero, so 6 bytes
    // convert to abc. A second read that is still too small also fails here.
    if (result != 0 || (type != os::REG_SZ && type != os::REG_EXPAND_SZ) || size % 2 != 0 || size < 2 ||
        data[size - 1] != 0 || data[size - 2] != 0)
        return std::nullopt;
    return os::fromUtf16le(data.data(), size - 2);
}

}  // namespace vq
