// The calls on handles that carry data. Each goes to the object behind the handle (IoObject.h);
// CreateFileW opens pipe clients and device writers here and, for other paths, the files of the
// machine.
#include "os/Files.h"

#include "base/HandleTable.h"
#include "base/IoObject.h"
#include "base/Machine.h"
#include "base/SocketPaths.h"
#include "base/TextDelivery.h"
#include "base/Win32Result.h"
#include "files/FileObject.h"
#include "os/Errors.h"

namespace os {

// Pipe names are tried first, then device names, then ordinary files. The security attributes and
// the template handle are ignored.
HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES*, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (detail::isPipePath(path))
        return detail::openPipeClient(path, desiredAccess, creationDisposition, flagsAndAttributes);
    if (detail::isDevicePath(path)) return detail::openDeviceWriter(path, desiredAccess, creationDisposition);
    return detail::openFileHandle(path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped) {
    // The count is zeroed first, so it reads 0 after any failure, including a bad handle.
    if (bytesRead != nullptr) *bytesRead = 0;
    auto object = detail::findHandleAs<detail::IoObject>(handle);
    if (!object) return FALSE;
    // A null buffer is accepted only with a zero length.
    if (buffer == nullptr && bytesToRead > 0) return detail::reportResult(ERROR_NOACCESS);
    DWORD done = 0;
    DWORD result = object->read(buffer, bytesToRead, done, overlapped);
    // The count is copied even when the result is a failure, so partial transfers are reported.
    if (bytesRead != nullptr) *bytesRead = done;
    return detail::reportResult(result);
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, OVERLAPPED* overlapped) {
    if (bytesWritten != nullptr) *bytesWritten = 0;
    auto object = detail::findHandleAs<detail::IoObject>(handle);
    if (!object) return FALSE;
    if (buffer == nullptr && bytesToWrite > 0) return detail::reportResult(ERROR_NOACCESS);
    DWORD done = 0;
    DWORD result = object->write(buffer, bytesToWrite, done, overlapped);
    if (bytesWritten != nullptr) *bytesWritten = done;
    return detail::reportResult(result);
}

BOOL FlushFileBuffers(HANDLE handle) {
    auto object = detail::findHandleAs<detail::IoObject>(handle);
    if (!object) return FALSE;
    return detail::reportResult(object->flush());
}

BOOL CancelIo(HANDLE handle) {
    auto object = detail::findHandleAs<detail::IoObject>(handle);
    if (!object) return FALSE;
    return detail::reportResult(object->cancelIo());
}

DWORD GetFinalPathNameByHandleW(HANDLE file, LPWSTR buffer, DWORD size, DWORD flags) {
    // Only the normalized DOS form is supported. A null buffer is allowed only with size 0.
    if (flags != (FILE_NAME_NORMALIZED | VOLUME_NAME_DOS) || (buffer == nullptr && size != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto object = detail::findHandleAs<detail::FileObject>(file);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::string host = object->resolvedHostPath();
    // An empty host path is reported as ERROR_FILE_NOT_FOUND.
    if (host.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // The last error is cleared before delivery, so it reads ERROR_SUCCESS unless deliverText sets
    // another.
    SetLastError(ERROR_SUCCESS);
    // The result always carries the "\\?\" prefix, as in "\\?\C:\dir\f.txt".
    return detail::deliverText(L"\\\\?\\" + detail::windowsPathFromHost(host), buffer, size);
}

}  // namespace os
