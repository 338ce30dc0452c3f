#pragma once
// The one way the user-interface settings read a text value of the registry.
#include <optional>
#include <string>

#include "os/Registry.h"

namespace vq {

// How a value is queried: os::RegQueryValueExW, which gives the data as stored, or
// vq::queryRegistryValue, which makes up a REG_SZ value's missing terminator.
using RegistryValueQuery = os::LONG (*)(os::HKEY key, const wchar_t* name, os::DWORD* reserved, os::DWORD* type,
                                        os::BYTE* data, os::DWORD* size);

// A REG_SZ or REG_EXPAND_SZ value whose data, as `query` gives them, end with the terminator;
// without the terminator. The first read offers room for `firstReadCharacters` (terminator
// included); a longer value is read again at the size the first read reported. Nothing when the
// value is missing, of another type, or not terminated.
std::optional<std::wstring> readTerminatedText(os::HKEY key, const wchar_t* name, os::DWORD firstReadCharacters,
                                               RegistryValueQuery query);

}  // namespace vq
