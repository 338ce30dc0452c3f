#pragma once
// The machine a process runs in: the folder named by OSLAYER_ROOT that plays one Windows computer,
// and the mapping between the Windows paths the system computes and the host's paths.
#include <optional>
#include <string>

namespace os::detail {

constexpr const char* MACHINE_ROOT_VARIABLE = "OSLAYER_ROOT";

// The machine folder (host path, no trailing slash), read from the environment at each call so a
// test fixture may point a process at a fresh machine. Throws std::runtime_error when OSLAYER_ROOT
// is not set: no program of the system may run outside a machine.
std::string machineRoot();
// The machine folder, or nothing when OSLAYER_ROOT is not set (the process is then told once on
// its standard error, NoMachineNotice.h).
std::optional<std::string> machineRootIfSet();

// Path mapping. Drive X: is the folder <machine>/drive_x (letter in lower case); Z: is the host's
// root, so a program started from outside the machine still has a Windows path.
//
// fullWindowsPath gives the absolute Windows form of a path, as GetFullPathNameW would:
//   - "/" and "\" both separate components; "." and ".." are resolved without going above the
//     drive's root; repeated and trailing separators are dropped (the root keeps its "\");
//   - "C:\dir" is absolute; "\dir" lies on the current directory's drive; "dir" and "C:dir" are
//     completed from the current directory (GetCurrentDirectoryW), "C:dir" from the root of C: when
//     the current directory is on another drive;
//   - after the prefix "\\?\" the path is taken literally: only "\" separates, and "/", "." and ".."
//     are not allowed as (or in) a component;
//   - UNC and device paths ("\\server\share", "\\.\pipe\x", "\\?\UNC\...") are not files of the
//     machine.
// The drive letter is kept as given. On failure it returns the empty text and sets the last error:
// 53 (ERROR_BAD_NETPATH) for UNC and device paths, 123 (ERROR_INVALID_NAME) for a path the rules
// above refuse or that holds a NUL character, 3 (ERROR_PATH_NOT_FOUND) for an empty path or when the
// current directory is needed and cannot be had.
std::wstring fullWindowsPath(const std::wstring& path);

// The host path of a Windows path (completed first by fullWindowsPath). Windows names are
// case-insensitive, host names are not: each component that exists is looked up in its folder,
// first by its exact name and otherwise by a case-insensitive match (Unicode simple case mapping;
// among several matches the first in byte order wins), and takes the name found on disk. From the
// first component that does not exist on, components are kept as given, so a file created through
// the result gets the case the caller wrote. On a 64-bit machine the path is first taken as a 32-bit
// program sees it (Wow64Redirection.h). Names are UTF-8 on the host. The result has no
// trailing slash ("C:\" gives "<machine>/drive_c", "Z:\" gives "/"); neither the drive folder nor
// any component needs to exist. On failure it returns the empty text with the last error set as
// by fullWindowsPath, or 3 (ERROR_PATH_NOT_FOUND) for a drive other than Z: when OSLAYER_ROOT is
// not set.
std::string hostPathFromWindows(const std::wstring& windowsPath);

// A name in a host folder: folder + "/" + name ("/name" in the root).
std::string joinHost(const std::string& folder, const std::string& name);

// The name under which `wanted` exists in the host folder `folder`: the exact name, else the first
// name equal to it without regard to case (in byte order), else the entry whose short name it is
// (ShortNames.h); empty when there is none or the folder cannot be read.
std::string findOnDisk(const std::string& folder, const std::string& wanted);

// The Windows path of a host path: below <machine>/drive_x it is "X:\..." (letter in upper case),
// anything else is "Z:\...". The machine folder is also recognised by its resolved form (symbolic
// links followed), since the working directory the host reports is resolved. A relative host path
// is taken from the process's working directory; "." and ".." are resolved lexically. Names keep
// their case on disk. Never fails: without OSLAYER_ROOT every path is a Z: path.
std::wstring windowsPathFromHost(const std::string& hostPath);

// The process's working directory in Windows form; the empty text (last error 3) when the host
// cannot tell it.
std::wstring currentWindowsDirectory();

}  // namespace os::detail
