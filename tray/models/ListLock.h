#pragma once
// The lock of one list model or queue of the tray program: the core's reader/writer lock with the
// longest wait its users accept. The program waits the full 60 seconds; tests shorten the wait so a
// list held elsewhere shows its give-up result without a minute of waiting.
//
// A failed take changes nothing and must not be released; the holds below release only what they
// took. A thread that holds the lock only shared must not ask for it exclusively (it would wait for
// itself): the exclusive holder may take both modes again.
#include <cstdint>

#include "utility/ReadWriteLock.h"

namespace tray {

class ListLock {
public:
    explicit ListLock(std::uint32_t timeoutMs = vq::LOCK_WAIT_TIMEOUT_MS) : timeoutMs_(timeoutMs) {}
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

    // 0 when held, else the failed wait's status.
    std::uint32_t lockExclusive() { return lock_.lockExclusive(timeoutMs_); }
    void unlockExclusive() { lock_.unlockExclusive(); }
    std::uint32_t lockShared() { return lock_.lockShared(timeoutMs_); }
    void unlockShared() { lock_.unlockShared(); }

private:
    vq::ReadWriteLock lock_;
    const std::uint32_t timeoutMs_;
};

// Holds the lock exclusively for a scope when the take succeeded.
class ExclusiveHold {
public:
    explicit ExclusiveHold(ListLock& lock) : lock_(lock), held_(lock.lockExclusive() == 0) {}
    ~ExclusiveHold() {
        if (held_) lock_.unlockExclusive();
    }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;
    explicit operator bool() const { return held_; }
    // Lets go before the scope ends, so that work which must not run under the lock can follow.
    void release() {
        if (held_) lock_.unlockExclusive();
        held_ = false;
    }

private:
    ListLock& lock_;
    bool held_;
};

// Holds the lock shared for a scope when the take succeeded.
class SharedHold {
public:
    explicit SharedHold(ListLock& lock) : lock_(lock), held_(lock.lockShared() == 0) {}
    ~SharedHold() {
        if (held_) lock_.unlockShared();
    }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;
    explicit operator bool() const { return held_; }

private:
    ListLock& lock_;
    bool held_;
};

}  // namespace tray
