/*
 * Resolves a Windows path to its host file and checks existence, type and read-only state against
 * the disposition. It then opens a descriptor and claims the sharing rules on it. Truncation and
 * append mode are applied only after claimShare accepts the handle, so a refused open leaves the
 * file's data as it was.
 */
#include "files/FileOpen.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/HostFiles.h"
#include "files/ShareModes.h"
#include "os/Errors.h"
#include "os/Files.h"

namespace os::detail {

namespace {

constexpr mode_t NEW_FILE_PERMISSIONS = 0666;  // narrowed by the process's umask

// A descriptor the sharing locks can use: for reading and writing where the host allows it, else
// for what the rights need (a file the account may not write, or a program being run).
int openDescriptor(const std::string& host, int creation, const FileRights& rights) {
    const int common = O_CLOEXEC | O_NOCTTY | creation;
    // Read-write is tried first, so that the sharing locks get a descriptor that can both read and
    // write, whatever the rights.
    int fd = open(host.c_str(), common | O_RDWR, NEW_FILE_PERMISSIONS);
    // Only permission, busy-program and read-only-filesystem errors lead to a second try. A
    // success or any other error is returned as it is.
    if (fd >= 0 || (errno != EACCES && errno != EPERM && errno != ETXTBSY && errno != EROFS)) return fd;
    // A handle that asks for both rights has no narrower open to fall back to.
    if (rights.read && rights.write) return fd;
    return open(host.c_str(), common | (rights.write ? O_WRONLY : O_RDONLY), NEW_FILE_PERMISSIONS);
}

}  // namespace

DWORD openMachineFile(LPCWSTR path, const FileRights& rights, DWORD shareMode, DWORD disposition, UniqueFd& out,
                      bool& existed) {
    std::string host = hostFilePath(path);
    if (host.empty()) return GetLastError();
    struct stat info;
    // A stat failure other than a missing file is reported, rather than treated as an absent file.
    existed = stat(host.c_str(), &info) == 0;
    if (!existed && errno != ENOENT) return fileErrorFromErrno(errno, host);
    const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    if (existed) {
        if (S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
        if (disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
        // A read-only file refuses write rights, delete rights and the truncating dispositions.
        if (isReadOnly(info) && (rights.write || rights.remove || truncates)) return ERROR_ACCESS_DENIED;
    } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
        return missingPathError(host);
    }

    // An existing file is opened without O_CREAT. For CREATE_NEW, O_EXCL makes a file created in
    // the meantime fail with EEXIST, which is reported as 80 (ERROR_FILE_EXISTS).
    int creation = existed ? 0 : O_CREAT | (disposition == CREATE_NEW ? O_EXCL : 0);
    UniqueFd fd(openDescriptor(host, creation, rights));
    if (!fd.valid()) return errno == EEXIST ? ERROR_FILE_EXISTS : fileErrorFromErrno(errno, host);

    ShareGate gate(fd.get());
    ShareClaim claim;
    claim.read = rights.read;
    claim.write = rights.write;
    claim.remove = rights.remove;
    claim.shareRead = (shareMode & FILE_SHARE_READ) != 0;
    claim.shareWrite = (shareMode & FILE_SHARE_WRITE) != 0;
    claim.shareDelete = (shareMode & FILE_SHARE_DELETE) != 0;
    if (DWORD refused = claimShare(fd.get(), claim)) return refused;
    if (existed && truncates && ftruncate(fd.get(), 0) != 0)
        return errno == EBADF || errno == EINVAL ? ERROR_ACCESS_DENIED : fileErrorFromErrno(errno, host);
    if (rights.appendOnly && fcntl(fd.get(), F_SETFL, O_APPEND) != 0) return fileErrorFromErrno(errno, host);
    out = std::move(fd);
    return ERROR_SUCCESS;
}

}  // namespace os::detail
