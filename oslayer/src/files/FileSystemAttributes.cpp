// The attributes of a file or folder by path.
#include <sys/stat.h>

#include <cerrno>

#include "base/HostFiles.h"
#include "os/Errors.h"
#include "os/FilesByPath.h"

namespace os {

DWORD GetFileAttributesW(LPCWSTR path) {
    std::string host = detail::hostFilePath(path);
    if (host.empty()) return INVALID_FILE_ATTRIBUTES;
    struct stat info;
    if (stat(host.c_str(), &info) != 0) {
        SetLastError(detail::fileErrorFromErrno(errno, host));
        return INVALID_FILE_ATTRIBUTES;
    }
    return detail::fileAttributesOf(info);
}

}  // namespace os
