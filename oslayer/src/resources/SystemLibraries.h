#pragma once
// The system's own libraries the layer provides in code rather than as resource folders: kernel32.dll,
// which every process has loaded, and wtsapi32.dll (session notifications), which a program loads.
#include <optional>
#include <string>

#include "base/CurrentMachine.h"
#include "os/Modules.h"

namespace os::detail {

// True when `name` is the library `baseName` ("kernel32") by its name, with or without ".dll", or
// by its path in the system folder (or on a 64-bit machine the 32-bit system folder); names
// compare without regard to case.
bool namesSystemLibrary(const std::wstring& name, const std::wstring& baseName, const CurrentMachine& machine);

// wtsapi32.dll when `path` names it: its handle, or null with 126 (ERROR_MOD_NOT_FOUND) on a
// machine that leaves it out (machine.conf SessionNotifications=no). Nothing for other libraries.
std::optional<HMODULE> loadSystemLibrary(const std::wstring& path);
bool isLoadedSystemLibrary(HMODULE module);
// GetProcAddress also takes an ordinal in place of the name: a number below 0x10000.
bool isOrdinal(const char* procedureName);
// An export of a library loadSystemLibrary gave; null with 127 (ERROR_PROC_NOT_FOUND) for others.
FARPROC systemLibraryExport(HMODULE module, const char* procedureName);

}  // namespace os::detail
