#pragma once
// The shell's special folders.
#include "os/Types.h"

namespace os {

using HRESULT = LONG;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

// The folders the system asks for.
constexpr int CSIDL_COMMON_APPDATA = 35;      // data shared by all users ("C:\ProgramData")
constexpr int CSIDL_PROGRAM_FILES = 38;       // the program folder as the caller sees it
constexpr int CSIDL_PROGRAM_FILESX86 = 42;    // the folder of 32-bit programs

constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// Writes the folder into `path` (MAX_PATH characters) and returns S_OK. A program of the system
// is a 32-bit program, so on a 64-bit machine CSIDL_PROGRAM_FILES is "C:\Program Files (x86)", as
// is CSIDL_PROGRAM_FILESX86; on a 32-bit machine CSIDL_PROGRAM_FILESX86 is "C:\Program Files"
// from 6.0 on and unknown before (E_INVALIDARG). Other folders, a token, flags beside the two
// types, and a null `path` give E_INVALIDARG. When machine.conf says ShellFolderQueriesFail=yes
// every query fails with E_FAIL and `path` is left empty, so callers' fallbacks can be reached.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

}  // namespace os
