#pragma once
// Modules the process has loaded, and the functions they export. Of the system's own libraries the
// layer knows kernel32.dll, which every process has loaded, and of its exports the one the system
// looks up at run time because older Windows lack it: IsWow64Process (Processes.h).
#include "os/Types.h"

namespace os {

// An exported function; cast it to its real type before calling it.
using FARPROC = void (*)();

// kernel32.dll by its name ("kernel32" or "kernel32.dll") or by its path in the system folder
// (GetSystemDirectoryW, or on a 64-bit machine the 32-bit system folder); names compare without
// regard to case. Null with 126 (ERROR_MOD_NOT_FOUND) for any other module; a null name is the
// program itself, which exports nothing the layer knows.
HMODULE GetModuleHandleW(LPCWSTR moduleName);

// "IsWow64Process" of kernel32.dll, on the Windows that have it: XP from Service Pack 2,
// Server 2003 from Service Pack 1, and every later version. Null with 127 (ERROR_PROC_NOT_FOUND)
// otherwise, 6 for a module that is not loaded.
FARPROC GetProcAddress(HMODULE module, const char* procedureName);

}  // namespace os
