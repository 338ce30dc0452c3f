#pragma once
// Files and folders by path: attributes, deletion and moves, folder searches, short (8.3) and long
// names, full paths, the program's own path, path texts, and the C runtime's file streams and
// folders. Files read and written through handles are in Files.h.
//
// Paths are Windows paths on the machine (Machine.h in the layer's sources): "/" and "\" separate,
// each component is found without regard to case and created with the case given, "\\?\" takes
// the rest literally, and network paths ("\\server\share", "\\?\UNC\...") fail with 53
// (ERROR_BAD_NETPATH). A component may also be given by its short name ("PROGRA~1").
// Every program of the system is a 32-bit program: on a 64-bit machine "<windows>\System32" names
// the 32-bit system folder "<windows>\SysWOW64", and "<windows>\Sysnative" the native System32.
//
// Failures set the thread's last error as Windows does: 2 (ERROR_FILE_NOT_FOUND) when the last
// component is missing, 3 (ERROR_PATH_NOT_FOUND) when a folder on the way is, 5 (ERROR_ACCESS_DENIED),
// 32 (ERROR_SHARING_VIOLATION) when an open handle of any process does not share what the call needs.
#include <cstdio>

#include "os/Types.h"
#include "os/UniqueHandle.h"

namespace os {

constexpr DWORD MAX_PATH = 260;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// FILE_ATTRIBUTE_DIRECTORY for a folder; FILE_ATTRIBUTE_ARCHIVE for a file, as Windows marks every
// file written; FILE_ATTRIBUTE_READONLY when the host file has no write permission at all.
// INVALID_FILE_ATTRIBUTES with 2 or 3 when the path does not exist.
DWORD GetFileAttributesW(LPCWSTR path);

// Deletes a file: 5 for a folder or a read-only file, 32 while a handle that does not share
// deletion is open on it.
BOOL DeleteFileW(LPCWSTR path);

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// Moves (renames) a file or folder.
//  - An existing target gives 183 (ERROR_ALREADY_EXISTS) unless MOVEFILE_REPLACE_EXISTING is given;
//    a target that is a folder, is read-only or is open gives 5. A replaced target keeps the name
//    it had on disk.
//  - Between drives it needs MOVEFILE_COPY_ALLOWED (else 17, ERROR_NOT_SAME_DEVICE); the file is
//    then copied and the source deleted. Folders are not copied (17).
//  - A source open without shared deletion gives 32.
//  - MOVEFILE_WRITE_THROUGH returns only once the move is on disk.
//  - MOVEFILE_DELAY_UNTIL_REBOOT only records the move (a null target: a deletion) in the machine,
//    as Windows records it for its next start; nothing is moved. Without it a null target is 87.
BOOL MoveFileExW(LPCWSTR existingPath, LPCWSTR newPath, DWORD flags);

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];  // the short name; empty when the name is a valid short name itself
};

// Searches a folder for the names that match the last component of `pattern`: "*" stands for any
// characters, "?" for one, "*.*" for every name; letters match without regard to case, and a name
// also matches through its short name. Names come as stored on disk, "." and ".." first (not in a
// drive's root folder), then in the order of their upper-case forms.
// No match: INVALID_HANDLE_VALUE with 2; a missing folder: 3. FindNextFileW reports 18
// (ERROR_NO_MORE_FILES) after the last name. FindClose releases the search.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE search);

// A search that FindFirstFileW could not begin is INVALID_HANDLE_VALUE, its one failure result.
struct FindHandleTraits {
    using Handle = HANDLE;
    static Handle empty() { return INVALID_HANDLE_VALUE; }
    static bool isOpen(Handle handle) { return handle != INVALID_HANDLE_VALUE; }
    static void close(Handle handle) { FindClose(handle); }
};
using UniqueFindHandle = UniqueHandle<FindHandleTraits>;

// Short (8.3) names. A name that is not a valid 8.3 name gets a short name the first time one is
// asked for in its folder, numbered as Windows numbers them ("Program Files" -> "PROGRA~1", the
// next such name "PROGRA~2"); the names of a folder are numbered in the order of their bytes. The
// machine keeps them, so every process sees the same short names for as long as the files exist.
// Both calls keep the path's form (relative, "\\?\", a trailing "\") and convert each component:
// GetShortPathNameW to its short name, GetLongPathNameW a short name to the name on disk (other
// components stay as given). Every component must exist (2 or 3).
// The result's length without the terminator; when `size` is too small, the size needed with it.
DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size);
DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size);

// The absolute form of a path (completed from the current directory, "." and ".." resolved, a
// trailing "\" kept); `filePart`, when given, points at the last component in `buffer`, or is null
// when the path ends with "\". Sizes as above.
DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart);

// The path of the process's program as it was started, in Windows form (a program started from
// inside the machine sees itself there); for a loaded resource library (Resources.h), the path of its
// folder. Other modules are not known (87). When `size`
// is too small, the name is cut to size - 1 characters and terminated, the result is `size` and the
// last error 122 (ERROR_INSUFFICIENT_BUFFER).
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// Joins `more` to the path in `path` (a buffer of MAX_PATH characters) with exactly one "\"
// between them, resolving "." and ".." components. Leading "\" of `more` are skipped; a `more`
// with a drive ("C:...") or a network path replaces the path. FALSE, with `path` unchanged, when
// the result would not fit MAX_PATH with its terminator (259 characters at most).
BOOL PathAppendW(LPWSTR path, LPCWSTR more);

// The C runtime's stream open. Modes: "r", "w", "a", with "+" for reading and writing, and "t"
// (text, the default) or "b" (binary). In text mode "\n" is written as "\r\n" and "\r\n" read back
// as "\n"; positions (ftell, fseek) count the bytes on disk. The file is shared for reading and
// writing, not deletion, as the runtime opens it. Null on failure, with errno (ENOENT, EACCES,
// EINVAL) and the last error set. The stream is a C FILE without a host descriptor (fileno gives
// -1): use it through the stdio functions (fread, fwrite, fflush, fseek, ftell, fclose).
std::FILE* _wfopen(LPCWSTR path, LPCWSTR mode);

// Creates one folder (not its parents): 0, or -1 with errno EEXIST or ENOENT (and the last error).
int _wmkdir(LPCWSTR path);

}  // namespace os
