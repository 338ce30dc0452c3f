#pragma once
// The two registry calls of the core library: a value query that never hands out string data
// without its terminators, and a key open that picks the registry view from the key's path. Both
// return the Win32 status, as the registry functions do.
#include <optional>
#include <string>

#include "os/Registry.h"

namespace vq {

// RegQueryValueExW with the caller's arguments, except that REG_SZ data always ends with one NUL
// character and REG_MULTI_SZ data with two: a size query reports the room for the missing
// terminators too, a buffer too small for them gives ERROR_MORE_DATA with the size needed, and data
// read whole is terminated in the caller's buffer (which is zeroed before the query). Other types
// come as RegQueryValueExW gives them.
os::LONG queryRegistryValue(os::HKEY key, const wchar_t* valueName, os::DWORD* reserved, os::DWORD* type,
                            os::BYTE* data, os::DWORD* size);

// The text of a REG_SZ value (read with queryRegistryValue) up to its first NUL; nothing when the
// value is missing, cannot be read or is of another type.
std::optional<std::wstring> readRegistryText(os::HKEY key, const wchar_t* valueName);

// RegOpenKeyExW that, under WOW64, opens a path naming WOW6432NODE (in any case, within its first
// 255 characters) in the 32-bit view and every other path in the 64-bit view; on 32-bit Windows the
// access is passed on as given.
os::LONG openRegistryKey(os::HKEY root, const wchar_t* subKey, os::DWORD options, os::REGSAM access, os::HKEY* result);

}  // namespace vq
