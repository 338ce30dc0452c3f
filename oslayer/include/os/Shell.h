#pragma once
// The shell's special folders, and the shell's opening of files: programs run, documents opened
// with the program their type is associated with.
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

// An application's instance is the module of its program.
using HINSTANCE = HMODULE;

// The small results of ShellExecuteW and FindExecutableW; above 32 is success.
constexpr int SE_ERR_FNF = 2;             // the file does not exist
constexpr int SE_ERR_PNF = 3;             // its folder does not exist
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_NOASSOC = 31;        // no program is associated with the file's type
// 11 (ERROR_BAD_FORMAT, Errors.h): the program cannot be run.
// What a successful call returns (any value above 32 means success).
constexpr int SHELL_SUCCESS_RESULT = 42;

// The program associated with the file `file` (taken from `directory` when relative; null: the
// current directory): the file itself when it is a program (".exe", ".com"); otherwise the program
// of its type's "open" command: HKEY_CLASSES_ROOT\.<extension> names a class, and the class's
// shell\open\command holds the command line whose first token (quoted or up to a blank, with
// %NAME% expanded) is the program. `result` (MAX_PATH characters) receives its Windows path; the
// result is above 32. 2 (SE_ERR_FNF) when the file does not exist, 3 when its folder does not,
// 31 (SE_ERR_NOASSOC) when its type has no such command; `result` is then empty.
HINSTANCE FindExecutableW(LPCWSTR file, LPCWSTR directory, LPWSTR result);

// Opens `file` with the verb "open" (null means the same; other verbs give SE_ERR_NOASSOC): a
// program runs with `parameters` as its arguments; a document runs its type's "open" command (as
// FindExecutableW finds it) with "%1" in that command replaced by the document's path.
// A relative file is taken from `directory` (null: the current directory), which is also the new
// process's current directory. `owner` and `show` are accepted: the layer shows no window of its
// own. Returns a value above 32 on success, otherwise SE_ERR_FNF, SE_ERR_PNF, SE_ERR_ACCESSDENIED,
// ERROR_BAD_FORMAT or SE_ERR_NOASSOC, with the Win32 error as last error.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show);

}  // namespace os
