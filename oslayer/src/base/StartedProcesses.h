#pragma once
// The processes CreateProcessW starts (the processes room) become process handles of the kernel
// room, which watches each one until it ends and then reaps it.
#include <sys/types.h>

#include "os/Types.h"

namespace os::detail {

// Takes over the process `pid`, a child of this process that runs: returns its process handle and
// stores the handle of its first thread in `firstThread`. From now on the layer reaps it once it
// ends, whatever becomes of the handles. Null with the last error when the layer cannot watch it;
// the process is then ended and reaped before the call returns.
HANDLE adoptStartedProcess(pid_t pid, HANDLE& firstThread);

}  // namespace os::detail
