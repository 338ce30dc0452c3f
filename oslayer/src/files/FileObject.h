#pragma once
// A file of the machine opened through CreateFileW: its data read and written through the handle.
#include <string>

#include "base/IoObject.h"
#include "files/FileOpen.h"

namespace os::detail {

class FileObject : public IoObject {
public:
    FileObject(UniqueFd fd, FileRights rights) : fd_(std::move(fd)), rights_(rights) {}

    // Reads and writes at the file's position, which each moves on (a write of an append-only
    // handle goes to the end). A handle without the right gets 5. Operations with an OVERLAPPED
    // record are not offered for files (87).
    DWORD read(void* buffer, DWORD size, DWORD& done, OVERLAPPED* overlapped) override;
    DWORD write(const void* buffer, DWORD size, DWORD& done, OVERLAPPED* overlapped) override;
    // Puts what was written on disk.
    DWORD flush() override;
    // The host path of the open file, links resolved; empty when the host cannot tell it.
    std::string resolvedHostPath() const;

private:
    UniqueFd fd_;
    FileRights rights_;
};

// CreateFileW for a path that names a file of the machine.
HANDLE openFileHandle(LPCWSTR path, DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition,
                      DWORD flagsAndAttributes);

}  // namespace os::detail
