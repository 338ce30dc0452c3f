#pragma once
// What the machine says about itself: the Windows version and the Windows and system folders, as
// machine.conf describes the computer (the layout of drive C: follows the version: "C:\WINDOWS"
// before 6.0, "C:\Windows" from 6.0 on).
//
// Without a machine (OSLAYER_ROOT unset, or a machine.conf that cannot be read) each call fails with
// 3 (ERROR_PATH_NOT_FOUND).
#include "os/Types.h"

namespace os {

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// The basic version record; dwOSVersionInfoSize must be set to its size by the caller.
struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];  // "Service Pack 3", or empty without a service pack
};

// Fills the record from machine.conf (platform VER_PLATFORM_WIN32_NT). Only the basic record is
// known: another size fails with 122 (ERROR_INSUFFICIENT_BUFFER) when smaller and 50 when larger.
BOOL GetVersionExW(OSVERSIONINFOW* info);

// The Windows folder ("C:\WINDOWS") and the system folder ("C:\WINDOWS\system32"). A program of the
// system gets the native system folder also on a 64-bit machine; there the file system shows it
// the 32-bit folder through that path (FilesByPath.h). Each returns the length without the terminator,
// or, when `size` is too small, the size needed with it (the buffer is then untouched).
UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);

}  // namespace os
