#pragma once
// The Win32 scalar and handle types the system's code is written against.
#include <cstdint>

namespace os {

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using UINT = unsigned int;
using LANGID = WORD;
using LCID = DWORD;
using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// The result of the shell's and the HTML dialogs' COM-style calls; both use success.
using HRESULT = LONG;
constexpr HRESULT S_OK = 0;

// A handle names an object of the layer: a kernel object, a file, a pipe, a process.
// Its value is an opaque number; CloseHandle (System.h) releases it.
struct HandleTag;
using HANDLE = HandleTag*;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

constexpr DWORD INFINITE = 0xFFFFFFFF;

// Generic access rights, shared by files, pipes, registry keys and services.
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD GENERIC_ALL = 0x10000000;
// Standard access rights.
constexpr DWORD DELETE = 0x00010000;
constexpr DWORD READ_CONTROL = 0x00020000;
constexpr DWORD WRITE_DAC = 0x00040000;
constexpr DWORD WRITE_OWNER = 0x00080000;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MAXIMUM_ALLOWED = 0x02000000;

// A point in time: 100-nanosecond intervals since 1601-01-01 (UTC), split in two halves.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// A calendar time in fields (UTC or local, as the call that fills it says).
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;  // 1..12
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// A loaded module (a program or library); null stands for the process's own program.
struct ModuleTag;
using HMODULE = ModuleTag*;

// A window (os/Windows.h); the shell's calls name an owner window too.
struct HWND__;
using HWND = HWND__*;

}  // namespace os
