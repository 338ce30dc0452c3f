#pragma once
// Overlapped operations that go on after the call that started them: each runs on a thread of its
// own, which completes the caller's OVERLAPPED record and sets its event. The object that owns a
// BackgroundIo declares it as its last member, so that its destructor (which cancels and joins the
// operations still running) runs before anything the operations use is destroyed.
#include <functional>
#include <list>
#include <memory>

#include "os/Files.h"
#include "os/PlainMutex.h"

namespace os::detail {

class BackgroundIo {
public:
    // Performs the operation with permission to wait; it watches `cancelFd` (StopSignals::cancel),
    // and returns its Win32 result with the bytes it transferred in `done`.
    using Operation = std::function<DWORD(int cancelFd, DWORD& done)>;

    BackgroundIo();
    BackgroundIo(const BackgroundIo&) = delete;
    BackgroundIo& operator=(const BackgroundIo&) = delete;
    ~BackgroundIo();

    // Starts the operation. ERROR_IO_PENDING, or the failure to start it (the record is then left
    // as it was).
    DWORD start(OVERLAPPED& overlapped, Operation operation);
    // Raises the cancel signal of every operation in progress and waits until each has completed.
    void cancelAll();
    // Waits until every operation has completed by itself (after the object aborted them).
    void finishAll();

private:
    struct Pending;
    std::list<std::unique_ptr<Pending>> takeAll();
    void forgetFinished() REQUIRES(mutex_);

    PlainMutex mutex_;
    std::list<std::unique_ptr<Pending>> pending_ GUARDED_BY(mutex_);
};

}  // namespace os::detail
