#pragma once
// The running program's name: its file name without folder and extension ("KWZTPNUI"), which
// names its boot log.
#include <string>

namespace vq {

// Empty when the program's path cannot be read.
std::wstring getProgramName();

// The name of a given program file: a "$" after the last "\" cuts the path at the last "$"
// (C:\x\bin\prog$1.exe gives prog), "/" counts as "\", the extension goes.
std::wstring programNameOf(const std::wstring& programPath);

}  // namespace vq
