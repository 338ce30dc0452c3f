#pragma once
// The reader/writer lock of every shared list and queue of the tray program: any number of readers
// or one writer, built from three unnamed kernel objects. Every user waits at most
// LOCK_WAIT_TIMEOUT_MS and treats any non-zero result as a failure to lock: it then skips the
// guarded work and does not unlock.
//
// The writer's ownership is that of a Windows mutex: per thread and re-entrant. So the thread that
// holds the lock exclusively may also take and release it shared (the list models read through
// their own accessors while a caller holds them for writing). A thread that holds it only shared
// must not ask for it exclusively: it would wait for itself until the time-out.
#include <cstdint>

#include "os/System.h"

namespace vq {

constexpr std::uint32_t LOCK_WAIT_TIMEOUT_MS = 60000;

class ReadWriteLock {
public:
    ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    // Waits until the caller owns the mutex and no reader holds the lock, both at once. Returns 0
    // when the lock is held, 258 when the time passed, another status when the wait failed.
    std::uint32_t lockExclusive(std::uint32_t timeoutMs = LOCK_WAIT_TIMEOUT_MS);
    bool unlockExclusive();

    // Returns 0 when the caller holds the lock for reading, else the status of the failed wait for
    // the mutex (258 on time-out); the reader count is then unchanged.
    std::uint32_t lockShared(std::uint32_t timeoutMs = LOCK_WAIT_TIMEOUT_MS);
    // Each successful lockShared is matched by exactly one unlockShared; it waits without limit.
    bool unlockShared();

    // True when all three kernel objects were created; without them every operation fails.
    bool valid() const { return valid_; }

private:

    os::UniqueKernelHandle mutex_;
    os::UniqueKernelHandle noReaders_;
    os::UniqueKernelHandle readerCount_;
    bool valid_;
};

}  // namespace vq
