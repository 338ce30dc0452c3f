#pragma once
// Other processes of the machine, seen through handles: opening one by its id, the path of its
// program, and whether it runs under WOW64.
#include "os/Types.h"

namespace os {

constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;

// The pseudo handle of the calling process; it needs no closing.
HANDLE GetCurrentProcess();

// Opens the process `processId` for the query rights above (other rights fail with 87); the
// handle keeps naming that process, also when the id is reused after it ended. Fails with 87 for
// id 0 and for an id no process has, and with 5 (ERROR_ACCESS_DENIED) for a process of another
// account unless the caller is the system account, and for the system's own processes (which have
// no program file). `inherit` is ignored. Close the handle with CloseHandle.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inherit, DWORD processId);

// The path of the program of the process (the module must be null: its main module), in Windows
// form: a program of the machine shows its path there, any other a path on Z:. Returns the length
// without the terminator; when `size` is too small, the path is cut to size - 1 characters and
// terminated, the result is `size` and the last error 122. Fails with 299 (ERROR_PARTIAL_COPY)
// once the process has ended, 6 for a handle that is not a process.
DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size);

// Every program of the system is a 32-bit program: on a 64-bit machine every process runs under
// WOW64. Fails with 6 for a handle that is not a process, and with 3 without a machine.
BOOL IsWow64Process(HANDLE process, BOOL* wow64);

}  // namespace os
