/*
 * Helpers the file functions share: resolving a Windows path to a host path, listing and testing
 * host folders, mapping host failures to Win32 codes and those to the runtime's errno, and giving
 * stat results as Win32 attributes and FILETIMEs. They keep no state. A caller resolves a path
 * with hostFilePath, runs the host call, and on failure passes errno together with the same path
 * to fileErrorFromErrno, which needs the path to tell a missing file from a missing folder.
 */
#include "base/HostFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/HostErrors.h"
#include "base/Machine.h"
#include "foundation/UniqueFd.h"
#include "os/Errors.h"
#include "os/FileTime.h"
#include "os/FilesByPath.h"

namespace os::detail {

namespace {

constexpr mode_t ANY_WRITE_PERMISSION = S_IWUSR | S_IWGRP | S_IWOTH;

}  // namespace

std::string hostFilePath(LPCWSTR path) {
    // A null path gives 87 and an empty result rather than reaching the parser.
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::string();
    }
    return hostPathFromWindows(path);
}

std::string hostFolderOf(const std::string& hostPath) {
    std::size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // "/a/b" gives "/a", "/a" gives "/", and a bare "name" gives ".".
    return slash == 0 ? std::string("/") : hostPath.substr(0, slash);
}

std::vector<std::string> folderEntries(const std::string& hostFolder) {
    struct CloseFolder {
        void operator()(DIR* folder) const { closedir(folder); }
    };
    std::vector<std::string> names;
    std::unique_ptr<DIR, CloseFolder> folder(opendir(hostFolder.c_str()));
    // A folder that is missing or cannot be opened gives the same empty list as an empty folder.
    if (!folder) return names;
    while (const dirent* entry = readdir(folder.get())) {
        std::string name(entry->d_name);
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    // readdir's order depends on the file system; sorting the bytes makes the listing the same on
    // every run.
    std::sort(names.begin(), names.end());
    return names;
}

bool isHostFolder(const std::string& hostPath) {
    struct stat info;
    // stat follows links, so a link to a folder counts as a folder.
    return stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

DWORD missingPathError(const std::string& hostPath) {
    // The machine folder holds the drives: a drive that does not exist is a missing path.
    std::optional<std::string> machine = machineRootIfSet();
    const std::string folder = hostFolderOf(hostPath);
    // For "<root>/drive_q" the holding folder is the machine root, which exists, yet the answer is
    // 3: a whole missing drive is a missing path.
    if (machine && folder == *machine) return ERROR_PATH_NOT_FOUND;
    // For a missing "<root>/drive_c/dir/file": 2 when "dir" exists, 3 when it does not.
    return isHostFolder(folder) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD fileErrorFromErrno(int error, const std::string& hostPath) {
    switch (error) {
    // Only ENOENT needs the path, to choose between 2 and 3.
    case ENOENT: return missingPathError(hostPath);
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EISDIR:
    case EBUSY:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    default: return win32ErrorFromErrno(error);
    }
}

int runtimeErrnoOf(DWORD win32Error) {
    switch (win32Error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    // Every code that means the name leads nowhere becomes ENOENT.
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
    case ERROR_DISK_FULL: return ENOSPC;
    default: return EINVAL;
    }
}

// A folder is never read-only; a file is read-only only when no write bit is set, so mode 0444 is
// read-only and 0644 is not.
bool isReadOnly(const struct stat& info) { return !S_ISDIR(info.st_mode) && (info.st_mode & ANY_WRITE_PERMISSION) == 0; }

DWORD fileAttributesOf(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    // Every file that is not a folder carries the archive attribute.
    return FILE_ATTRIBUTE_ARCHIVE | (isReadOnly(info) ? FILE_ATTRIBUTE_READONLY : 0);
}

FILETIME fileTimeOf(const timespec& time) {
    // The seconds since 1970 are added to the ticks FILETIME counts up to 1970; the nanoseconds
    // are cut down to whole ticks, dropping any part of a tick.
    return fileTimeOfTicks(FILETIME_TICKS_AT_1970 + static_cast<std::uint64_t>(time.tv_sec) * FILETIME_TICKS_PER_SECOND +
                           static_cast<std::uint64_t>(time.tv_nsec) / FILETIME_NANOSECONDS_PER_TICK);
}

DWORD appendLine(const std::string& hostPath, const std::string& line) {
    // O_APPEND puts each write at the file's end as it is then; a file made here gets mode 0644.
    UniqueFd file(::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!file) return win32ErrorFromErrno(errno);
    const ssize_t written = ::write(file.get(), line.data(), line.size());
    if (written < 0) return win32ErrorFromErrno(errno);
    // A write that took fewer bytes than the line is reported as a full disk.
    return static_cast<std::size_t>(written) == line.size() ? ERROR_SUCCESS : ERROR_DISK_FULL;
}

}  // namespace os::detail
