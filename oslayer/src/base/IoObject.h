#pragma once
// What ReadFile, WriteFile, FlushFileBuffers and CancelIo call: every object a handle can name and
// that carries data (a file, either end of a named pipe) implements this interface.
#include "base/HandleTable.h"
#include "os/Files.h"

namespace os::detail {

class IoObject : public KernelObject {
public:
    // Each operation returns the Win32 result: ERROR_SUCCESS; ERROR_IO_PENDING when an overlapped
    // operation goes on in the background and will complete `overlapped`; or the failure's code.
    // `done` receives the bytes transferred by an operation that finished in the call, also when it
    // finished with ERROR_MORE_DATA. `overlapped` is null for a plain call; when it is given, the
    // object completes it (Overlapped.h) whether the operation finishes at once or later.
    virtual DWORD read(void* buffer, DWORD size, DWORD& done, OVERLAPPED* overlapped) = 0;
    virtual DWORD write(const void* buffer, DWORD size, DWORD& done, OVERLAPPED* overlapped) = 0;
    virtual DWORD flush() = 0;
    // Ends the object's overlapped operations in progress; each completes with
    // ERROR_OPERATION_ABORTED before this returns. Objects that never run operations in the
    // background have nothing to cancel.
    virtual DWORD cancelIo() { return 0; }
};

}  // namespace os::detail
