#pragma once
// What the shell opens a file with: the file itself when it is a program, else the "open" command
// of its type as the registry's classes record it.
#include <optional>
#include <string>

#include "os/Types.h"

namespace os::detail {

// No program is associated with the file's type.
constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

struct ShellTarget {
    std::wstring file;     // the file's full Windows path
    bool program = false;  // the file is a program (".exe", ".com")
    std::wstring command;  // otherwise its type's "open" command line, variables expanded
};

// The target of `file`, taken from `directory` when relative (null: the current directory). The
// Win32 code when it has none: 2 or 3 for a missing file or folder, 1155
// (ERROR_NO_ASSOCIATION) for a document whose type has no "open" command.
DWORD findShellTarget(LPCWSTR file, LPCWSTR directory, ShellTarget& target);

// The program a command line names: the text inside its leading quotes, else up to its first blank.
std::wstring commandProgram(const std::wstring& command);

}  // namespace os::detail
