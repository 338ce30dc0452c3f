#pragma once
// The object behind a process handle: one that OpenProcess gave, or one of a process this process
// started (CreateProcessW), whose end and exit code the layer learns as its parent.
#include <sys/types.h>

#include <optional>

#include "foundation/UniqueFd.h"
#include "kernel/Waitable.h"
#include "os/Processes.h"
#include "os/Types.h"

namespace os::detail {

class ProcessObject : public Waitable {
public:
    // `pidFd` pins the process, so that a reused id is never taken for it; it may be invalid where
    // the host has no process descriptors, and then the id alone names the process. `started`: a
    // child of this process, which the layer watches and reaps (StartedProcesses.h).
    ProcessObject(pid_t pid, UniqueFd pidFd, bool started)
        : pid_(pid), pidFd_(std::move(pidFd)), started_(started) {}

    pid_t pid() const { return pid_; }
    bool started() const { return started_; }
    // Whether the process still runs (has not ended).
    bool running() const;

    // Signalled once the process has ended. A child's end is told by its watch (ended()); any
    // other process's is looked at again while a wait goes on.
    bool isSignaled(DWORD thread) const override REQUIRES(waitLock());
    bool acquire(DWORD) override REQUIRES(waitLock()) { return false; }
    bool changesOutsideProcess() const override { return !started_; }

    // For a started process: its exit code once it has ended, STILL_ACTIVE before.
    DWORD exitCode() const REQUIRES(waitLock()) { return exitCode_; }
    // For a started process: kills it, and its exit code will be `exitCode`. 5 once it has ended.
    DWORD terminate(DWORD exitCode);
    // Told by the child's watch once it has reaped the process, with its host wait status.
    void ended(int status);

private:
    pid_t pid_;
    UniqueFd pidFd_;
    bool started_;
    bool ended_ GUARDED_BY(waitLock()) = false;
    DWORD exitCode_ GUARDED_BY(waitLock()) = STILL_ACTIVE;
    std::optional<DWORD> terminationCode_ GUARDED_BY(waitLock());
};

// The process id a process handle names: the caller's own for the pseudo handle; 0 (with the last
// error 6) when the handle names no process.
pid_t processIdOfHandle(HANDLE process);
// Whether the process a handle names still runs; the own process always does.
bool processOfHandleRuns(HANDLE process);

}  // namespace os::detail
