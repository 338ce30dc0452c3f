// The current directory in Windows form: the process's working directory, mapped onto the machine.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/HostFiles.h"
#include "base/Machine.h"
#include "base/TextDelivery.h"
#include "os/Errors.h"
#include "os/System.h"

namespace os {

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
    std::wstring current = detail::currentWindowsDirectory();
    // An empty directory counts as failure and delivers nothing.
    if (current.empty()) return 0;
    return detail::deliverText(current, buffer, size);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string host = detail::hostPathFromWindows(path);
    // An empty host path means the mapping failed; FALSE is returned without setting an error
    // here.
    if (host.empty()) return FALSE;
    struct stat info;
    // Checking first tells a missing path from one that is not a directory, which gets
    // ERROR_DIRECTORY.
    if (stat(host.c_str(), &info) != 0) {
        SetLastError(detail::fileErrorFromErrno(errno, host));
        return FALSE;
    }
    if (!S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (chdir(host.c_str()) != 0) {
        // Every chdir error except EACCES becomes path not found.
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

}  // namespace os
