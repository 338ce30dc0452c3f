#pragma once
// The paths CreateFileW opens at sockets of the machine rather than as files: the client end of a
// named pipe ("\\.\pipe\NAME") and the writer's end of a record device ("\\.\NAME"). The pipes room
// serves both; CreateFileW, in the files room, reaches them through these calls.
#include "os/Types.h"

namespace os::detail {

// Whether the path names a pipe ("\\.\pipe\" in any case).
bool isPipePath(LPCWSTR path);

// CreateFileW on a pipe path.
HANDLE openPipeClient(LPCWSTR path, DWORD desiredAccess, DWORD creationDisposition, DWORD flagsAndAttributes);

// Whether the path names a device ("\\.\" followed by a name that is not a pipe's).
bool isDevicePath(LPCWSTR path);

// CreateFileW on a device path: the writer's end.
HANDLE openDeviceWriter(LPCWSTR path, DWORD desiredAccess, DWORD creationDisposition);

}  // namespace os::detail
