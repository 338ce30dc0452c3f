// Deleting a file by path.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/HostFiles.h"
#include "base/Win32Result.h"
#include "files/ShareModes.h"
#include "os/FilesByPath.h"

namespace os {

BOOL DeleteFileW(LPCWSTR path) {
    std::string host = detail::hostFilePath(path);
    if (host.empty()) return FALSE;
    struct stat info;
    if (stat(host.c_str(), &info) != 0) return detail::reportResult(detail::fileErrorFromErrno(errno, host));
    // Folders and read-only files are refused with 5 before any sharing check.
    if (S_ISDIR(info.st_mode) || detail::isReadOnly(info)) return detail::reportResult(ERROR_ACCESS_DENIED);
    detail::UniqueFd file = detail::openToInspect(host);
    detail::ShareGate gate(file.get());
    // While the gate is held, an open handle that does not share deletion, as deletionShared
    // reports, makes the delete fail with 32 before the name is removed.
    if (!detail::deletionShared(file.get())) return detail::reportResult(ERROR_SHARING_VIOLATION);
    if (unlink(host.c_str()) != 0) return detail::reportResult(detail::fileErrorFromErrno(errno, host));
    return TRUE;
}

}  // namespace os
