#pragma once
// The lock of one list model or queue of the tray program: the core's reader/writer lock with the
// longest wait its users accept. The program waits the full 60 seconds; tests shorten the wait so a
// list held elsewhere shows its give-up result without a minute of waiting.
//
// It is taken only through the holds below, which release at the end of their scope exactly what
// they took, so that no path can leave a list locked. A failed take changes nothing. A thread that
// holds the lock only shared must not ask for it exclusively (it would wait for itself): the
// exclusive holder may take both modes again.
//
// For clang's analysis (os/ThreadSafety.h) a hold holds its lock for its whole scope; every user
// checks the hold first and touches nothing the lock guards when the take failed.
#include <cstdint>

#include "os/ThreadSafety.h"
#include "utility/ReadWriteLock.h"

namespace tray {

template <class Lock>
class ExclusiveHold;
template <class Lock>
class SharedHold;

class CAPABILITY("list lock") ListLock {
public:
    explicit ListLock(std::uint32_t timeoutMs = vq::LOCK_WAIT_TIMEOUT_MS) : timeoutMs_(timeoutMs) {}
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    template <class Lock>
    friend class ExclusiveHold;
    template <class Lock>
    friend class SharedHold;

    // 0 when held, else the failed wait's status.
    std::uint32_t lockExclusive() TRY_ACQUIRE(0) { return lock_.lockExclusive(timeoutMs_); }
    void unlockExclusive() RELEASE() { lock_.unlockExclusive(); }
    std::uint32_t lockShared() TRY_ACQUIRE_SHARED(0) { return lock_.lockShared(timeoutMs_); }
    void unlockShared() RELEASE_SHARED() { lock_.unlockShared(); }

    vq::ReadWriteLock lock_;
    const std::uint32_t timeoutMs_;
};

// Holds the lock exclusively for a scope when the take succeeded. `Lock` is a ListLock; a test may
// put a recording stand-in with the same calls in its place.
template <class Lock>
class SCOPED_CAPABILITY ExclusiveHold {
public:
    explicit ExclusiveHold(Lock& lock) ACQUIRE(lock) NO_THREAD_SAFETY_ANALYSIS
        : lock_(lock), status_(lock.lockExclusive()), held_(status_ == 0) {}
    ~ExclusiveHold() RELEASE() NO_THREAD_SAFETY_ANALYSIS {
        if (held_) lock_.unlockExclusive();
    }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;
    explicit operator bool() const { return held_; }
    // The take's status: 0 when it succeeded, else the failed wait's status.
    std::uint32_t status() const { return status_; }
    // Lets go before the scope ends, so that work which must not run under the lock can follow.
    void release() RELEASE() NO_THREAD_SAFETY_ANALYSIS {
        if (held_) lock_.unlockExclusive();
        held_ = false;
    }

private:
    Lock& lock_;
    const std::uint32_t status_;
    bool held_;
};

// Holds the lock shared for a scope when the take succeeded.
template <class Lock>
class SCOPED_CAPABILITY SharedHold {
public:
    explicit SharedHold(Lock& lock) ACQUIRE_SHARED(lock) NO_THREAD_SAFETY_ANALYSIS
        : lock_(lock), status_(lock.lockShared()) {}
    ~SharedHold() RELEASE() NO_THREAD_SAFETY_ANALYSIS {
        if (status_ == 0) lock_.unlockShared();
    }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;
    explicit operator bool() const { return status_ == 0; }
    // The take's status: 0 when it succeeded, else the failed wait's status.
    std::uint32_t status() const { return status_; }

private:
    Lock& lock_;
    const std::uint32_t status_;
};

}  // namespace tray
