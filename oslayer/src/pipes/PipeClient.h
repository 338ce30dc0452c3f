#pragma once
// The client side of named pipes: opening a pipe by name, and waiting until its instance is free.
#include <chrono>
#include <memory>

#include "pipes/PipeHandle.h"
#include "pipes/PipeName.h"

namespace os::detail {

// Connects to the pipe. 0; ERROR_FILE_NOT_FOUND (2) when no server serves the name;
// ERROR_PIPE_BUSY (231) when its instance is taken or not listening; ERROR_ACCESS_DENIED (5) when the
// pipe's direction, or its security descriptor for the caller's account, does not allow `read` or
// `write`.
DWORD connectToPipe(const PipeName& name, bool read, bool write, bool overlapped, std::shared_ptr<PipeHandle>& out);

// Waits until the pipe's instance listens, at most `timeout` milliseconds from `start` (the
// NMPWAIT_ values of Pipes.h are understood). 0, ERROR_FILE_NOT_FOUND or ERROR_SEM_TIMEOUT (121).
DWORD waitForInstance(const PipeName& name, DWORD timeout, std::chrono::steady_clock::time_point start);

}  // namespace os::detail
