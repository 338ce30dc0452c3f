#pragma once
// What the system asks often about the machine and the running program: which Windows it runs on,
// whether the process runs under WOW64, where the system folder lies and how a file is named in it,
// and what the user's locale is called; and the restart of the machine the user may ask for.
//
// The facts that cannot change while a process runs (the Windows name and its flags, the WOW64
// state, the system folder) are found at their first use and kept for the life of the process.
// The path separator and the long-path prefix all path code shares are in platform/FileName.h.
#include <string>

#include "os/Types.h"
#include "platform/WindowsNames.h"
#include "utility/StackString.h"

namespace vq {

// The name of a version as GetVersionExW reports it: "Windows 2000" (5.0), "Windows XP" (5.1),
// "Windows 2003" (5.2, also XP x64), "Windows NT" (below 5), "Windows Vista" (6.0), "Windows 7"
// (6.1); empty for other versions, and for a platform outside the NT family.
std::wstring windowsNameOf(os::DWORD platformId, os::DWORD majorVersion, os::DWORD minorVersion);
// Asks the system for its version (the basic version record) and names it; empty when the query
// fails.
std::wstring detectWindowsName();

// The name detectWindowsName gave at the first call, and one flag per name.
const std::wstring& windowsName();
bool isWindows2000();
bool isWindowsXP();
bool isWindows2003();
bool isWindowsVista();
bool isWindows7();

// Looks up IsWow64Process in kernel32.dll (found by its path in the system folder) and asks it about
// this process: true when it reports 1; false when the function is missing or fails, and when the
// system folder is unknown (no library is looked for outside it).
bool detectWow64();
// detectWow64 of the first call, kept.
bool isWow64();

// The system folder in upper case ("C:\WINDOWS\SYSTEM32"); empty when it cannot be had, and then
// asked for again at the next call.
StackStringTempl<> getSystemDirectory();
// The system folder joined with `fileName` (the folder alone for an empty name), the name in the
// case given. Empty when the system folder is unknown: a library is never loaded by a bare name
// from the root of the current drive.
StackStringTempl<> getSystemFilePath(const StackStringTempl<>& fileName);
// `fileName` appended to `folder` with exactly one separator between them; the folder alone for an
// empty name.
StackStringTempl<> joinFilePath(const StackStringTempl<>& folder, const StackStringTempl<>& fileName);

// Restarts the machine at once (forced: programs are closed without asking), after enabling the
// shutdown privilege; true when the system accepted the restart.
bool rebootSystem();

// The English name of the locale's language, "-" and the English name of its country
// ("English-United States"); empty, with a warning logged, when the system does not know it.
StackStringTempl<> getLocaleName(os::LCID locale);
StackStringTempl<> getUserDefaultLocaleName();

}  // namespace vq
