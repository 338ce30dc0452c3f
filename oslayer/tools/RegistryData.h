#pragma once
// Registry value types and data as oslayer-machine reg reads them from its command line and prints
// them, in the forms reg.exe uses: types by their REG_ names, a DWORD as a number (decimal, or
// hexadecimal after "0x"), binary data as hexadecimal digits, and the strings of a REG_MULTI_SZ
// separated by the two characters "\0".
#include <optional>
#include <string>

#include "os/Types.h"

namespace machinetool {

// The type a value may be written as (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD or
// REG_BINARY, without regard to case); nothing for any other name.
std::optional<os::DWORD> writableValueType(const std::string& name);
// The REG_ name of a type, or "REG_<number>" for one without a name.
std::string valueTypeName(os::DWORD type);

// The bytes stored for a value of a writable type typed as `text` (UTF-8): strings as UTF-16LE
// with their terminators. Throws UsageError when the text is no data of that type.
std::string valueDataFromText(os::DWORD type, const std::string& text);
// The text of stored data (UTF-8): a string up to its first terminator, the strings of a
// REG_MULTI_SZ, a four-byte DWORD as 0x and lower-case hexadecimal digits, anything else as
// upper-case hexadecimal digits, two per byte.
std::string valueDataText(os::DWORD type, const std::string& bytes);

}  // namespace machinetool
