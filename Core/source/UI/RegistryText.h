#pragma once
// The one way the user-interface settings read a text value of the registry.
#include <optional>
#include <string>

#include "os/Registry.h"

namespace vq {

// A REG_SZ or REG_EXPAND_SZ value whose data ends with its terminator, without the terminator.
// The first read offers room for `firstReadCharacters` (terminator included); a longer value is
// read again at the size the first read reported. Nothing when the value is missing, of another
// type, or not terminated.
std::optional<std::wstring> readTerminatedText(os::HKEY key, const wchar_t* name, os::DWORD firstReadCharacters);

}  // namespace vq
