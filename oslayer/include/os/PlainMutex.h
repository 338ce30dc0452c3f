#pragma once
// The plain lock of the layer, its daemon and every place of the system that needs mutual exclusion
// inside one process without a lock of its own kind (vq::Mutex, vq::ReadWriteLock): not re-entrant,
// taken only through the scoped PlainLock, waited on through PlainCondition. It is std::mutex with
// the annotations that let clang check the members it guards (os/ThreadSafety.h).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "os/ThreadSafety.h"

namespace os {

class CAPABILITY("mutex") PlainMutex {
public:
    PlainMutex() = default;
    PlainMutex(const PlainMutex&) = delete;
    PlainMutex& operator=(const PlainMutex&) = delete;

private:
    friend class PlainLock;
    std::mutex mutex_;
};

// Holds a PlainMutex for the length of a block.
class SCOPED_CAPABILITY PlainLock {
public:
    explicit PlainLock(PlainMutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    ~PlainLock() RELEASE() {}
    PlainLock(const PlainLock&) = delete;
    PlainLock& operator=(const PlainLock&) = delete;

    // Lets the mutex go for a wait of the caller's own, and takes it again.
    void unlock() RELEASE() { lock_.unlock(); }
    void lock() ACQUIRE() { lock_.lock(); }

private:
    friend class PlainCondition;
    std::unique_lock<std::mutex> lock_;
};

// A condition to wait for under a PlainLock: the wait lets the mutex go and has it again when it
// returns. A predicate that reads guarded members says that it runs with the lock held
// ([&]() REQUIRES(mutex) { ... }).
class PlainCondition {
public:
    PlainCondition() = default;
    PlainCondition(const PlainCondition&) = delete;
    PlainCondition& operator=(const PlainCondition&) = delete;

    void wait(PlainLock& lock) { changed_.wait(lock.lock_); }
    template <class Predicate>
    void wait(PlainLock& lock, Predicate predicate) {
        changed_.wait(lock.lock_, std::move(predicate));
    }
    template <class Clock, class Duration>
    void waitUntil(PlainLock& lock, const std::chrono::time_point<Clock, Duration>& deadline) {
        changed_.wait_until(lock.lock_, deadline);
    }
    // The predicate's last value: false when the deadline passed first.
    template <class Clock, class Duration, class Predicate>
    bool waitUntil(PlainLock& lock, const std::chrono::time_point<Clock, Duration>& deadline, Predicate predicate) {
        return changed_.wait_until(lock.lock_, deadline, std::move(predicate));
    }

    void notifyAll() { changed_.notify_all(); }

private:
    std::condition_variable changed_;
};

}  // namespace os
