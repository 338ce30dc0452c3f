#pragma once
// Objects read and written through handles: files, and the client end of named pipes (Pipes.h).
// CreateFileW opens them; ReadFile, WriteFile and FlushFileBuffers work on every such handle;
// CloseHandle (System.h) releases it.
#include <cstdint>

#include "os/Types.h"

namespace os {

// Security attributes are accepted for the Win32 signatures and not otherwise used.
struct SECURITY_ATTRIBUTES;

// Finer access rights to a file: GENERIC_READ includes reading data and attributes, GENERIC_WRITE
// writing and appending. With FILE_APPEND_DATA but not FILE_WRITE_DATA every write goes to the end.
constexpr DWORD FILE_READ_DATA = 0x1;
constexpr DWORD FILE_WRITE_DATA = 0x2;
constexpr DWORD FILE_APPEND_DATA = 0x4;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x80;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
// Impersonation levels a pipe client offers its server; every server of this layer sees the
// client's account (Pipes.h), so they are accepted and do not change anything.
constexpr DWORD SECURITY_SQOS_PRESENT = 0x00100000;
constexpr DWORD SECURITY_ANONYMOUS = 0x00000000;

// The record of one overlapped operation. The caller keeps it (and the buffer) alive until the
// operation has completed. `Internal` holds ERROR_IO_PENDING while the operation runs and then its
// Win32 result; `InternalHigh` the bytes transferred. Read them through GetOverlappedResult.
struct OVERLAPPED {
    std::uintptr_t Internal;
    std::uintptr_t InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;  // reset when an operation starts, set when it completes
};

// Paths of the form "\\.\pipe\NAME" open the client end of a named pipe: 2 when no such pipe is
// served, 231 when its instance is busy, 5 when the pipe does not allow the access asked for.
// Other paths open files of the machine (FilesByPath.h tells how paths are found), with the rights
// above, the attribute FILE_ATTRIBUTE_NORMAL and the hint FILE_FLAG_SEQUENTIAL_SCAN (other flags:
// 87). The share mode says what other handles, of any process, may do while this one is open: an
// open that asks for what an open handle does not share, or does not share what an open handle
// has, fails with 32 (ERROR_SHARING_VIOLATION). CREATE_NEW fails with 80 (ERROR_FILE_EXISTS) on an
// existing file; CREATE_ALWAYS and OPEN_ALWAYS succeed on one with last error 183
// (ERROR_ALREADY_EXISTS), else 0; OPEN_EXISTING and TRUNCATE_EXISTING fail with 2 or 3 on a missing
// one. A folder, or a read-only file opened for writing, gives 5.
HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* attributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// The path of the file a handle of CreateFileW has open, every link and "." or ".." resolved, as
// "\\?\C:\..." (flags 0: FILE_NAME_NORMALIZED with VOLUME_NAME_DOS; other flags give 87). A file
// outside the machine's drives is a Z: path. Returns the length written without the terminating
// zero; when `size` is too small, the size needed with it, and nothing written. 0 with 6 for a
// handle that names no file.
constexpr DWORD FILE_NAME_NORMALIZED = 0x0;
constexpr DWORD VOLUME_NAME_DOS = 0x0;
DWORD GetFinalPathNameByHandleW(HANDLE file, LPWSTR buffer, DWORD size, DWORD flags);

// With an OVERLAPPED on a handle opened with FILE_FLAG_OVERLAPPED, an operation that cannot finish
// at once returns FALSE with ERROR_IO_PENDING and completes in the background; otherwise the call
// finishes before it returns.
BOOL ReadFile(HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE handle, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten,
               OVERLAPPED* overlapped);
// On a pipe: returns once the peer has read everything written through the handle.
BOOL FlushFileBuffers(HANDLE handle);

// The result of an overlapped operation. With `wait` it waits on the record's event until the
// operation has completed; without, an operation still running gives ERROR_IO_INCOMPLETE (996).
BOOL GetOverlappedResult(HANDLE handle, OVERLAPPED* overlapped, DWORD* bytesTransferred, BOOL wait);
// Cancels the overlapped operations in progress on the handle; each completes with
// ERROR_OPERATION_ABORTED (995) before CancelIo returns.
BOOL CancelIo(HANDLE handle);

}  // namespace os
