#pragma once
// What the file functions share: a Windows path resolved onto the host, the Win32 codes for what
// went wrong there, and host file facts in their Win32 form.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "os/Types.h"

namespace os::detail {

// The host path of a Windows path (Machine.h); empty with the last error set when the path cannot
// name a file of the machine (87 for a null path, else as hostPathFromWindows).
std::string hostFilePath(LPCWSTR path);

// The folder that holds a host path ("/" for a component of the root).
std::string hostFolderOf(const std::string& hostPath);

bool isHostFolder(const std::string& hostPath);

// The names in a host folder, without "." and "..", in the order of their bytes; empty when the
// folder cannot be read.
std::vector<std::string> folderEntries(const std::string& hostFolder);

// The code for a path that does not exist: 2 (ERROR_FILE_NOT_FOUND) when the folder that would
// hold it exists, 3 (ERROR_PATH_NOT_FOUND) when that folder is missing too.
DWORD missingPathError(const std::string& hostPath);

// The Win32 code for a host failure (errno) of an operation on `hostPath`.
DWORD fileErrorFromErrno(int error, const std::string& hostPath);

// The C runtime's errno for a Win32 failure of its file functions, as the Windows runtime maps it.
int runtimeErrnoOf(DWORD win32Error);

// Windows has a read-only attribute where the host has permissions: a file that nobody may write
// is read-only, also for the system account (root), which the host would let write.
bool isReadOnly(const struct stat& info);
DWORD fileAttributesOf(const struct stat& info);

FILETIME fileTimeOf(const timespec& time);

// Appends `line` to the host file (made when missing) in one write, so that lines of several
// writers never mix. 0, the host's failure, or 112 (ERROR_DISK_FULL) when only part went out.
DWORD appendLine(const std::string& hostPath, const std::string& line);

}  // namespace os::detail
