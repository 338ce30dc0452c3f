#pragma once
// Opening a file of the machine, as CreateFileW and the C runtime's streams do: the path found on
// the host, creation as the disposition says, and the Windows sharing rules (ShareModes.h).
#include "foundation/UniqueFd.h"
#include "os/Types.h"

namespace os::detail {

// What a handle may do with the file's data.
struct FileRights {
    bool read = false;
    bool write = false;
    bool appendOnly = false;  // with write: every write goes to the end
    bool remove = false;
};

// Opens the file at `path` for `rights`, sharing what `shareMode` (FILE_SHARE_*) allows, with a
// CreateFileW disposition. ERROR_SUCCESS with the descriptor in `fd` and whether the file existed
// before; otherwise the Win32 code of the failure. The descriptor is readable whenever the host
// allows it, since the sharing locks need that; the rights tell what the handle may do.
DWORD openMachineFile(LPCWSTR path, const FileRights& rights, DWORD shareMode, DWORD disposition, UniqueFd& fd,
                      bool& existed);

}  // namespace os::detail
