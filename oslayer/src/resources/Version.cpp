// The version library's three calls over the PE reader and the version block.
#include "os/Version.h"

#include <string>
#include <vector>

#include "base/Machine.h"
#include "os/Errors.h"
#include "resources/VersionBlock.h"
#include "resources/VersionResourceReader.h"

namespace os {

namespace {

// The file's version resource, checked; 0 or the error code.
DWORD loadVersionResource(LPCWSTR fileName, std::vector<unsigned char>& resource) {
    if (fileName == nullptr) return ERROR_INVALID_PARAMETER;
    // An empty host path means the mapping failed and left its reason in the last error.
    const std::string host = detail::hostPathFromWindows(fileName);
    if (host.empty()) return GetLastError();
    if (DWORD error = detail::readVersionResource(host, resource); error != ERROR_SUCCESS) return error;
    // A root node that is damaged or not named VS_VERSION_INFO counts as no version resource.
    return detail::isVersionResource(resource) ? ERROR_SUCCESS : ERROR_RESOURCE_TYPE_NOT_FOUND;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle) {
    // GetFileVersionInfoW ignores the handle, so it is only ever set to 0, even when the call
    // fails.
    if (handle != nullptr) *handle = 0;
    std::vector<unsigned char> resource;
    if (DWORD error = loadVersionResource(fileName, resource); error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    // The last error is cleared on success, so a return of 0 always comes with an error set.
    SetLastError(ERROR_SUCCESS);
    // Three times the aligned resource plus one terminator: room for the raw copy and the wide
    // texts.
    return static_cast<DWORD>(detail::versionBlockSize(resource));
}

// The file is read again instead of going through `handle`, and `length` must cover the same size
// GetFileVersionInfoSizeW gave.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD /*handle*/, DWORD length, void* data) {
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<unsigned char> resource;
    if (DWORD error = loadVersionResource(fileName, resource); error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    if (length < detail::versionBlockSize(resource)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The block is built in the caller's memory, so pointers VerQueryValueW returns point into
    // `data` and last as long as it does.
    detail::buildVersionBlock(resource, static_cast<unsigned char*>(data));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** buffer, UINT* length) {
    if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Any path that names no node gives ERROR_RESOURCE_TYPE_NOT_FOUND. On success, `buffer` points
    // into `block` itself.
    if (!detail::queryVersionBlock(static_cast<const unsigned char*>(block), subBlock, buffer, length)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

}  // namespace os
