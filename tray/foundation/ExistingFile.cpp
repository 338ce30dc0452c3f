/*
 * True only when the path's attributes can be read and lack the folder bit; a failed lookup
 * returns INVALID_FILE_ATTRIBUTES and so false.
 */
#include "foundation/ExistingFile.h"

#include "os/FilesByPath.h"

namespace tray {

bool isExistingFile(const std::wstring& path) {
    const os::DWORD attributes = os::GetFileAttributesW(path.c_str());
    return attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace tray
