// Threads through handles: CreateThread, ResumeThread, GetExitCodeThread and TerminateThread.
#include <memory>
#include <system_error>

#include "base/HandleTable.h"
#include "base/Win32Result.h"
#include "kernel/Waitable.h"
#include "os/Errors.h"
#include "os/PlainMutex.h"
#include "os/Processes.h"
#include "os/System.h"
#include "os/Threads.h"

namespace os {

namespace detail {

namespace {

// A thread started by CreateThread. Its state is guarded by the wait lock, which waits on it test.
class ThreadObject : public Waitable {
public:
    explicit ThreadObject(bool suspended) : suspended_(suspended) {}

    bool isSignaled(DWORD) const override REQUIRES(waitLock()) { return ended_; }
    bool acquire(DWORD) override REQUIRES(waitLock()) { return false; }

    // On the new thread: tells its id, waits while it is suspended, runs the function unless the
    // thread was given up on meanwhile, and records its end unless it was given up on before.
    static void run(const std::shared_ptr<ThreadObject>& thread, LPTHREAD_START_ROUTINE start, void* parameter) {
        // As on Windows, the end is seen once the thread has let go of what it holds: its owned
        // mutexes are abandoned and its windows destroyed by thread-locals it makes from here on,
        // which the host destroys before this one.
        struct EndOfThread {
            std::shared_ptr<ThreadObject> thread;
            DWORD exitCode = STILL_ACTIVE;
            ~EndOfThread() {
                PlainLock guard(waitLock());
                thread->finish(exitCode);
            }
        };
        thread_local EndOfThread end{thread};
        {
            PlainLock guard(waitLock());
            thread->id_ = GetCurrentThreadId();
            thread->changed_.notifyAll();
            thread->changed_.wait(guard, [&thread]() REQUIRES(waitLock()) { return !thread->suspended_ || thread->ended_; });
            if (thread->ended_) return;
        }
        end.exitCode = start(parameter);
    }

    // The thread's id, once it has started.
    DWORD awaitId() {
        PlainLock guard(waitLock());
        changed_.wait(guard, [this]() REQUIRES(waitLock()) { return id_ != 0; });
        return id_;
    }

    // The suspend count before: 1 for a suspended thread, else 0.
    DWORD resume() {
        PlainLock guard(waitLock());
        const DWORD previous = suspended_ ? 1 : 0;
        suspended_ = false;
        changed_.notifyAll();
        return previous;
    }

    DWORD exitCode() {
        PlainLock guard(waitLock());
        return ended_ ? exitCode_ : STILL_ACTIVE;
    }

    DWORD giveUp(DWORD exitCode) {
        PlainLock guard(waitLock());
        if (ended_) return ERROR_ACCESS_DENIED;
        if (id_ == GetCurrentThreadId()) return ERROR_INVALID_PARAMETER;
        finish(exitCode);
        return ERROR_SUCCESS;
    }

private:
    void finish(DWORD exitCode) REQUIRES(waitLock()) {
        if (ended_) return;  // given up on: the code given then stays
        ended_ = true;
        exitCode_ = exitCode;
        changed_.notifyAll();
        notifyWaiters();
    }

    PlainCondition changed_;
    DWORD id_ GUARDED_BY(waitLock()) = 0;
    bool suspended_ GUARDED_BY(waitLock());
    bool ended_ GUARDED_BY(waitLock()) = false;
    DWORD exitCode_ GUARDED_BY(waitLock()) = STILL_ACTIVE;
};

}  // namespace

}  // namespace detail

HANDLE CreateThread(SECURITY_ATTRIBUTES*, std::size_t, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creationFlags, DWORD* threadId) {
    if (start == nullptr || (creationFlags & ~CREATE_SUSPENDED) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<detail::ThreadObject>((creationFlags & CREATE_SUSPENDED) != 0);
    try {
        // Detached: as on Windows, the thread runs independently of its handles, and its end is
        // seen through them. It keeps its object alive until it has ended.
        startThread("win32-thread", [thread, start, parameter] { detail::ThreadObject::run(thread, start, parameter); }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const DWORD id = thread->awaitId();
    if (threadId != nullptr) *threadId = id;
    return detail::insertHandle(std::move(thread));
}

DWORD ResumeThread(HANDLE thread) {
    auto object = detail::findHandleAs<detail::ThreadObject>(thread);
    if (!object) return 0xFFFFFFFF;
    return object->resume();
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    auto object = detail::findHandleAs<detail::ThreadObject>(thread);
    if (!object) return FALSE;
    if (exitCode == nullptr) return detail::reportResult(ERROR_INVALID_PARAMETER);
    *exitCode = object->exitCode();
    return TRUE;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
    auto object = detail::findHandleAs<detail::ThreadObject>(thread);
    if (!object) return FALSE;
    return detail::reportResult(object->giveUp(exitCode));
}

}  // namespace os
