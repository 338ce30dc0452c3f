#pragma once
// The Win32 code that stands for a host (errno) failure.
#include "os/Types.h"

namespace os::detail {

DWORD win32ErrorFromErrno(int error);

}  // namespace os::detail
