/*
 * Implements the handle that CreateFileW returns. openFileHandle checks the arguments, turns the
 * access bits into FileRights, opens the file through openMachineFile and places a FileObject
 * holding the descriptor in the handle table. read, write and flush then check those rights before
 * touching the descriptor, and they report host errors as Win32 codes.
 */
#include "files/FileObject.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "base/HostErrors.h"
#include "foundation/WriteAll.h"
#include "os/Errors.h"
#include "os/Files.h"

namespace os::detail {

namespace {

constexpr DWORD READ_RIGHTS = GENERIC_READ | FILE_READ_DATA;
constexpr DWORD WRITE_RIGHTS = GENERIC_WRITE | FILE_WRITE_DATA;
// Each right is granted by either its generic bit or its specific bit. GENERIC_WRITE appears in
// both the write and the append sets, and it grants plain writing.
constexpr DWORD APPEND_RIGHTS = GENERIC_WRITE | FILE_APPEND_DATA;
// Any access bit outside this set makes the open fail with 87.
constexpr DWORD KNOWN_RIGHTS = READ_RIGHTS | WRITE_RIGHTS | APPEND_RIGHTS | FILE_READ_ATTRIBUTES | DELETE;
constexpr DWORD KNOWN_FLAGS = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
constexpr DWORD KNOWN_SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

DWORD FileObject::read(void* buffer, DWORD size, DWORD& done, OVERLAPPED* overlapped) {
    done = 0;
    if (overlapped != nullptr) return ERROR_INVALID_PARAMETER;
    if (!rights_.read) return ERROR_ACCESS_DENIED;
    auto* bytes = static_cast<char*>(buffer);
    // Loops until size bytes are read, since one read may return fewer. With a size of 0 nothing
    // is read and the call succeeds.
    while (done < size) {
        ssize_t n = ::read(fd_.get(), bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return win32ErrorFromErrno(errno);
        if (n == 0) break;  // the end of the file: a short read that succeeds
        done += static_cast<DWORD>(n);
    }
    return ERROR_SUCCESS;
}

DWORD FileObject::write(const void* buffer, DWORD size, DWORD& done, OVERLAPPED* overlapped) {
    done = 0;
    if (overlapped != nullptr) return ERROR_INVALID_PARAMETER;
    if (!rights_.write) return ERROR_ACCESS_DENIED;
    std::size_t written = 0;
    // writeAll reports how much went out even when it fails, so done gives the caller the partial
    // count.
    const int error = writeAll(fd_.get(), buffer, size, written);
    done = static_cast<DWORD>(written);
    return error == 0 ? ERROR_SUCCESS : win32ErrorFromErrno(error);
}

DWORD FileObject::flush() {
    if (!rights_.write) return ERROR_ACCESS_DENIED;
    // fdatasync puts the data, and the metadata needed to read it back, on disk.
    return fdatasync(fd_.get()) == 0 ? ERROR_SUCCESS : win32ErrorFromErrno(errno);
}

HANDLE openFileHandle(LPCWSTR path, DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition,
                      DWORD flagsAndAttributes) {
    // The five dispositions are the consecutive values CREATE_NEW through TRUNCATE_EXISTING, so
    // one range check covers them.
    bool validDisposition = creationDisposition >= CREATE_NEW && creationDisposition <= TRUNCATE_EXISTING;
    // TRUNCATE_EXISTING is refused unless GENERIC_WRITE or FILE_WRITE_DATA is asked.
    if ((desiredAccess & ~KNOWN_RIGHTS) != 0 || (flagsAndAttributes & ~KNOWN_FLAGS) != 0 ||
        (shareMode & ~KNOWN_SHARING) != 0 || !validDisposition ||
        (creationDisposition == TRUNCATE_EXISTING && (desiredAccess & WRITE_RIGHTS) == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    FileRights rights;
    rights.read = (desiredAccess & READ_RIGHTS) != 0;
    rights.write = (desiredAccess & (WRITE_RIGHTS | APPEND_RIGHTS)) != 0;
    // The handle is append-only when FILE_APPEND_DATA is asked without GENERIC_WRITE or
    // FILE_WRITE_DATA; GENERIC_WRITE alone gives plain writes.
    rights.appendOnly = (desiredAccess & WRITE_RIGHTS) == 0 && (desiredAccess & FILE_APPEND_DATA) != 0;
    rights.remove = (desiredAccess & DELETE) != 0;
    UniqueFd fd;
    bool existed = false;
    if (DWORD failed = openMachineFile(path, rights, shareMode, creationDisposition, fd, existed)) {
        SetLastError(failed);
        return INVALID_HANDLE_VALUE;
    }
    // This is a hint only, and its result is not checked.
    if ((flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) != 0) posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    HANDLE handle = insertHandle(std::make_shared<FileObject>(std::move(fd), rights));
    // As CreateFileW does, CREATE_ALWAYS and OPEN_ALWAYS on a file that existed succeed with last
    // error 183 (ERROR_ALREADY_EXISTS). Otherwise the last error is set to 0.
    bool reopened = existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    SetLastError(reopened ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

std::string FileObject::resolvedHostPath() const {
    // The descriptor's entry in /proc names the file it has open, wherever links led the open.
    const std::string entry = "/proc/self/fd/" + std::to_string(fd_.get());
    char resolved[PATH_MAX];
    // realpath follows the /proc link to the open file's path; when it fails, the path returned is
    // empty.
    if (realpath(entry.c_str(), resolved) == nullptr) return std::string();
    return resolved;
}

}  // namespace os::detail
