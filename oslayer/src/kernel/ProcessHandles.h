#pragma once
// The object behind a handle that OpenProcess gave.
#include <sys/types.h>

#include "base/HandleTable.h"
#include "base/UniqueFd.h"
#include "os/Types.h"

namespace os::detail {

class ProcessObject : public KernelObject {
public:
    // `pidFd` pins the process, so that a reused id is never taken for it; it may be invalid where
    // the host has no process descriptors, and then the id alone names the process.
    ProcessObject(pid_t pid, UniqueFd pidFd) : pid_(pid), pidFd_(std::move(pidFd)) {}

    pid_t pid() const { return pid_; }
    // Whether the process still runs (has not ended).
    bool running() const;

private:
    pid_t pid_;
    UniqueFd pidFd_;
};

// The process id a process handle names: the caller's own for the pseudo handle; 0 (with the last
// error 6) when the handle names no process.
pid_t processIdOfHandle(HANDLE process);
// Whether the process a handle names still runs; the own process always does.
bool processOfHandleRuns(HANDLE process);

}  // namespace os::detail
