#pragma once
// How a Win32 function of the layer hands a result code to its caller: TRUE for success, otherwise
// FALSE with the code as the thread's last error.
#include "os/Errors.h"

namespace os::detail {

inline BOOL reportResult(DWORD result) {
    if (result == ERROR_SUCCESS) return TRUE;
    SetLastError(result);
    return FALSE;
}

}  // namespace os::detail
