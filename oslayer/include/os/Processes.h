#pragma once
// Processes of the machine, seen through handles: starting a program, waiting for its end and
// reading its exit code, opening another process by its id, the path of its program, and whether it
// runs under WOW64.
#include "os/Types.h"

namespace os {

struct SECURITY_ATTRIBUTES;

constexpr DWORD STILL_ACTIVE = 259;

// Creation flags. A program of this layer has no console window of its own, so CREATE_NO_WINDOW
// changes nothing; CREATE_UNICODE_ENVIRONMENT only says how an environment block is written, and
// the layer takes none (below).
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;

// The start-up record: `cb` is its size; only the standard handles are read, and only with
// STARTF_USESTDHANDLES in `dwFlags`.
struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// Starts a program as a process of its own, in the caller's machine and account.
//
// The program: `applicationName` when given (a Windows path, taken as it is), otherwise the first
// token of `commandLine`: the text inside its first pair of quotes when it starts with one, else the
// text up to the first blank or tab (a path with blanks must be quoted; the layer does not try the
// shorter names Windows tries); without an extension ".exe" is added. A relative path is taken from
// the current directory. The path maps to a file of the machine (FilesByPath.h) or, on Z:, of the
// host, which the host runs. The program's arguments are the command line's further tokens, split
// by the C runtime's rules (blanks and tabs separate, quotes group, 2n backslashes before a quote
// give n and the quote groups, 2n + 1 give n and a literal quote, other backslashes stay), and the
// program's first argument is its first token as written.
//
// The new process inherits the caller's environment block (so it runs in the same machine; an own
// block in `environment` is not offered: 87) and its current directory, unless `currentDirectory`
// names another (a missing folder: 267). Security attributes are accepted and not used.
//
// Handles: with `inheritHandles`, every handle marked inheritable (CreatePipe, DuplicateHandle,
// SetHandleInformation in System.h) is inherited: the object it names stays open in the new process
// (at the host descriptor it has here) until that process ends. With STARTF_USESTDHANDLES the
// start-up record's three handles become the new process's standard input, output and error; they
// must be inheritable and inherited, as on Windows, and the process finds its standard handle
// empty (the host's /dev/null) where one is not. Without the flag it shares the caller's. The host
// closes the descriptors of handles that are not inherited as the program starts, which may be a
// moment after the call has returned: until then the new process still holds them.
//
// Success fills `information` with a handle to the process (waitable: signalled when the process
// ends; GetExitCodeProcess, TerminateProcess, GetProcessId), a handle to its first thread (waitable:
// the first thread of a host process ends with the process), and their ids. Close both. The layer reaps every process it started once it
// ends, whether or not its handles are still open, so no ended process is left behind.
//
// Failures: 2 (ERROR_FILE_NOT_FOUND) when the program does not exist, 3 when its folder does not,
// 5 when it may not be run (or is a folder), 193 (ERROR_BAD_EXE_FORMAT) when the host cannot run
// it, 87 for flags other than the two above. A failure leaves no host descriptor open.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, SECURITY_ATTRIBUTES* processAttributes,
                    SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, LPCWSTR currentDirectory, STARTUPINFOW* startupInfo,
                    PROCESS_INFORMATION* information);

// The process's command line as one text: its program as it was started, then its arguments, each
// in the form the C runtime splits back into the same argument (quoted when it holds a blank, a tab
// or nothing; backslashes before a quote doubled). The text lives as long as the process.
LPCWSTR GetCommandLineW();

// The exit code of a process this process started: STILL_ACTIVE while it runs, then the code it
// exited with (0 to 255 on this host), the code given to TerminateProcess, or 128 + the signal's
// number when a host signal ended it. Fails with 87 for a process opened by id, whose end the host
// tells only its parent, and 6 for a handle that is not a process.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

// Ends a process this process started; its exit code becomes `exitCode`. The end is not awaited:
// the handle is signalled once the process has gone. Fails with 5 once the process has ended, 87
// for a process opened by id, and 6 for a handle that is not a process.
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// The id of the process a handle names (the caller's own for GetCurrentProcess()); 0 with last
// error 6 for a handle that is not a process.
DWORD GetProcessId(HANDLE process);

constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;

// The pseudo handle of the calling process; it needs no closing.
HANDLE GetCurrentProcess();

// Opens the process `processId` for the query rights above (other rights fail with 87); the
// handle keeps naming that process, also when the id is reused after it ended. Fails with 87 for
// id 0 and for an id no process has, and with 5 (ERROR_ACCESS_DENIED) for a process of another
// account unless the caller is the system account, and for the system's own processes (which have
// no program file). `inherit` is ignored. The handle is signalled once the process has ended (the
// layer looks every few milliseconds). Close the handle with CloseHandle.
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
