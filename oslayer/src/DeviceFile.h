#pragma once
// Record devices (os/Devices.h) on the host. "\\.\NAME" is the Unix SOCK_SEQPACKET socket NAME.sock
// in the machine's devices folder, NAME folded to upper case and written in UTF-8; its server holds
// an open-file-description lock on NAME.lock beside it, so a second server is refused and a server
// that died leaves only files the next one replaces. Each writer is one connection and each record
// one packet, so the records of one writer arrive whole, in order and apart from other writers'.
#include "os/Types.h"

namespace os::detail {

// Whether the path names a device ("\\.\" followed by a name that is not a pipe's).
bool isDevicePath(LPCWSTR path);

// CreateFileW on a device path: the writer's end.
HANDLE openDeviceWriter(LPCWSTR path, DWORD desiredAccess, DWORD creationDisposition);

}  // namespace os::detail
