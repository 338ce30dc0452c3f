#pragma once
// System calls that write a text into a StackStringTempl: the call gets the string's buffer and
// size, and when the text did not fit, the string grows once and the call is made again.
#include <cstdint>

#include "utility/StackString.h"

namespace vq {

// ExpandEnvironmentStringsW of `source` into `out`; returns the count the last call returned
// (characters with the terminator; 0 on failure, and then `out` is empty).
std::uint32_t expandEnvironmentStrings(const wchar_t* source, StackStringTempl<>& out);

// GetCurrentDirectoryW into `out`; returns the count the last call returned (the length; 0 on
// failure, and then `out` is empty).
std::uint32_t getCurrentDirectory(StackStringTempl<>& out);

// GetSystemWindowsDirectoryW, GetSystemDirectoryW and GetLongPathNameW of `path` into `out`; each
// returns the count the last call returned (the length; 0 on failure, and then `out` is empty).
std::uint32_t getWindowsDirectoryInto(StackStringTempl<>& out);
std::uint32_t getSystemDirectoryInto(StackStringTempl<>& out);
std::uint32_t getLongPathNameInto(const wchar_t* path, StackStringTempl<>& out);

// CharUpperW of the whole text: the system's case mapping, which paths and registry names follow.
void charUpper(StackStringTempl<>& text);

}  // namespace vq
