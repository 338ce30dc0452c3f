#pragma once
// Process and thread identity, clocks, the environment block, the current directory, handles and
// the system's error texts.
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

#include "os/Types.h"
#include "os/UniqueHandle.h"

namespace os {

DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
// The account the process runs as: its user id on the machine (0 is the system account, as
// GetNamedPipeClientUserId in Pipes.h reports it).
DWORD GetCurrentUserId();

// Closes any handle of the layer (kernel object, file, pipe, process).
BOOL CloseHandle(HANDLE handle);

// Whether a handle is inherited by the processes the caller starts with handle inheritance
// (CreateProcessW, Processes.h). Handles are made not inheritable unless their call says otherwise.
constexpr DWORD HANDLE_FLAG_INHERIT = 0x00000001;
// Sets the flags of `mask` (only HANDLE_FLAG_INHERIT; others fail with 87) to those of `flags`.
BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags);
BOOL GetHandleInformation(HANDLE handle, DWORD* flags);

constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x00000001;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002;

// A second handle to the object `source` names, inheritable when `inherit` says so; the object
// lives until both are closed. Both processes must be the caller (GetCurrentProcess()): 87 for
// another; `access` is ignored with DUPLICATE_SAME_ACCESS, which is required (87). With
// DUPLICATE_CLOSE_SOURCE the source handle is closed. 6 when `source` names nothing.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD access,
                     BOOL inherit, DWORD options);

// Kernel object handles: null and INVALID_HANDLE_VALUE are both failure results, depending on the
// call that opened the object.
struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle empty() { return nullptr; }
    static bool isOpen(Handle handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void close(Handle handle) { CloseHandle(handle); }
};
using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;

// Milliseconds since the system started, wrapping at 2^32 like GetTickCount.
DWORD GetTickCount();

// Wall time: seconds since 1970 (UTC) with the millisecond part, as the C runtime's _ftime64 gives it.
struct TimeB {
    std::int64_t time;
    std::uint16_t millitm;
};
void ftime64(TimeB& now);

// Local broken-down time, as the C runtime's localtime gives it.
struct LocalTime {
    int year;       // e.g. 2009
    int month;      // 1..12
    int day;        // 1..31
    int hour, minute, second;
    int weekday;    // 0 = Sunday
    bool daylightSaving;
    long utcOffsetMinutes;  // local time minus UTC
};
LocalTime localTime(std::int64_t secondsSince1970);

// Tests drive the clocks: a replacement returns the tick count or the wall time in milliseconds.
// An empty function restores the real clock.
void setTickCountSource(std::function<DWORD()> source);
void setWallClockSource(std::function<std::int64_t()> millisecondsSince1970);

// The environment block: names compare without regard to case, as on Windows.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);  // null value removes the variable
// Replaces %NAME% by the variable's value; unknown names stay as written. Returns the characters
// written including the terminator, or the size needed when `size` is too small; 0 on failure.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);

// The current directory in Windows form ("C:\Program Files\..."), mapped onto the machine.
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);

// System texts for error codes.
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

constexpr LANGID LANG_ENGLISH_US = 1033;
constexpr LANGID LANG_USER_DEFAULT = 0x400;

using DWORD_PTR = std::uintptr_t;

// The inserts a caller gives FormatMessageW. Windows reads as many as the message asks for from a
// bare va_list or DWORD_PTR array; here the caller also says how many it gave, so a message that
// asks for more never reads past them: such an insert stays in the text as written.
struct FormatMessageArguments {
    std::va_list* list = nullptr;      // read in order, each as its insert's type says
    const DWORD_PTR* array = nullptr;  // with FORMAT_MESSAGE_ARGUMENT_ARRAY: texts as pointers, numbers as values
    DWORD count = 0;
    // Optional, with the array: for each value, whether it is a text. An insert whose type asks for
    // the other kind then fails with 87 instead of taking a number for a pointer.
    const bool* isText = nullptr;
};

// With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really a LPWSTR* that receives a block to free
// with LocalFree. System texts are English and end in "\r\n"; a code without text fails with 317.
// With FORMAT_MESSAGE_FROM_HMODULE the message comes from the message table of a library of
// Resources.h (`source` is its HMODULE; null, the program itself, has none: 1813) in the language
// asked for: 0 tries the neutral language, the user's and the system's default language, English
// (United States) and then any; LANG_USER_DEFAULT is the user's default language; any other only
// itself (1815 when the message exists in other languages only, 317 when in none). Its inserts
// ("%1" ... "%99", each with an optional printf type such as "%2!u!") are filled from `arguments`
// unless FORMAT_MESSAGE_IGNORE_INSERTS is given; its escapes ("%n", "%r", "%t", "%%", "%.", "%!",
// "% ", and "%0" that ends the text) are always read. A type the layer does not read fails with 87.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPWSTR buffer, DWORD size, const FormatMessageArguments& arguments);
// The same without a count: a message from a library then cannot take inserts from `arguments`
// (87 unless FORMAT_MESSAGE_IGNORE_INSERTS is given or `arguments` is null).
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPWSTR buffer, DWORD size, std::va_list* arguments);
void* LocalFree(void* block);

}  // namespace os
