#pragma once
// Record devices "\\.\NAME", such as the agent's command device. On Windows such a device belongs to
// a driver; here the program that plays the driver's owner serves it. A writer opens the device with
// CreateFileW (Files.h, GENERIC_WRITE and OPEN_EXISTING only; opening fails with 2 while nobody
// serves it); every WriteFile through that handle delivers one record, whole and in order, and
// CloseHandle ends the writer. Device names compare without regard to case.
#include "os/Types.h"

namespace os {

// Serves the device `path` until the handle is closed. Fails (INVALID_HANDLE_VALUE) with
// ERROR_ALREADY_EXISTS (183) when another server serves it, ERROR_INVALID_NAME (123) for a path that
// is no device path, ERROR_PATH_NOT_FOUND (3) outside a machine.
HANDLE CreateDeviceServerW(LPCWSTR path);

// Takes the next writer that opened the device, waiting at most `milliseconds` (INFINITE: no
// limit); null with ERROR_TIMEOUT (1460) when none came. Each ReadFile on the returned handle gives
// one record; a buffer smaller than the record fills and fails with ERROR_MORE_DATA (234), and the
// next reads give the rest. Once the writer has closed and its records are read, ReadFile fails with
// ERROR_BROKEN_PIPE (109).
HANDLE AcceptDeviceWriter(HANDLE server, DWORD milliseconds);

}  // namespace os
