#pragma once
// The file-system calls of the core library. Each takes its paths as FileName, so a long path
// carries its prefix, passes everything else to the system call unchanged and returns that call's
// result; the reason of a failure is the system's last error (or errno for the runtime's calls),
// to be read at once. None logs, none throws.
#include <cstdio>

#include "os/Files.h"
#include "os/FilesByPath.h"
#include "platform/FileName.h"

namespace vq {

os::HANDLE createFile(const FileName& path, os::DWORD access, os::DWORD shareMode, os::SECURITY_ATTRIBUTES* security,
                      os::DWORD creationDisposition, os::DWORD flagsAndAttributes, os::HANDLE templateFile);
os::BOOL deleteFile(const FileName& path);
// INVALID_FILE_ATTRIBUTES when the path does not exist or cannot be examined: the existence test.
os::DWORD getFileAttributes(const FileName& path);
std::FILE* openFile(const FileName& path, const wchar_t* mode);
os::HANDLE findFirstFile(const FileName& pattern, os::WIN32_FIND_DATAW* data);
// 0 on success, -1 on failure.
int makeDirectory(const FileName& path);
// An empty target passes no target name at all (with MOVEFILE_DELAY_UNTIL_REBOOT: delete the source).
os::BOOL moveFile(const FileName& source, const FileName& target, os::DWORD flags);

// Whether the path exists: getFileAttributes gives attributes for it.
bool fileExists(const FileName& path);

// Creates the last level of `path` (one trailing separator is ignored): true when it was created,
// false when it exists already or its parent is missing.
bool createDirectory(const StackStringTempl<>& path);

}  // namespace vq
