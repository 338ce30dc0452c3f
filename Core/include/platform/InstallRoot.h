#pragma once
// The installation root: the folder two levels above the program file (the parent of the folder
// that holds the program). The log folder, the configuration files and the language folders lie
// below it.
#include <string>

namespace vq {

// Computed at the first call that finds a program path with a folder, and held for the life of
// the process; empty (and computed again next time) when the program path has none.
std::wstring getInstallRoot();

// The installation root of a given program file: C:\A\B\C\prog.exe gives C:\A\B, C:\prog.exe
// gives C:, a path without "\" the empty text.
std::wstring installRootOf(const std::wstring& programPath);

}  // namespace vq
