// Creating folders by path.
#include <sys/stat.h>

#include <cerrno>

#include "base/HostFiles.h"
#include "os/Errors.h"
#include "os/FilesByPath.h"

namespace os {

namespace {

constexpr mode_t NEW_FOLDER_PERMISSIONS = 0777;  // narrowed by the process's umask

}  // namespace

int _wmkdir(LPCWSTR path) {
    std::string host = detail::hostFilePath(path);
    // An empty host path means hostFilePath failed and already set the last error, which is
    // carried on here.
    DWORD failed = host.empty() ? GetLastError() : ERROR_SUCCESS;
    if (failed == ERROR_SUCCESS && mkdir(host.c_str(), NEW_FOLDER_PERMISSIONS) != 0)
        failed = detail::fileErrorFromErrno(errno, host);
    if (failed == ERROR_SUCCESS) return 0;
    SetLastError(failed);
    // A failure gives -1 with both errno and the Win32 last error set.
    errno = detail::runtimeErrnoOf(failed);
    return -1;
}

}  // namespace os
