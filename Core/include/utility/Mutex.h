#pragma once
// The mutex the core library and the tray program hold: process-local and re-entrant, taken only
// through the scoped guard MutexLock so that a block left by an exception still releases it.
#include <memory>

#include "os/ThreadSafety.h"
#include "utility/VQ_Lock.h"

namespace vq {

class CAPABILITY("mutex") Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

private:
    friend class MutexLock;
    void lock() ACQUIRE();
    void unlock() RELEASE();

    std::unique_ptr<VQ_Lock> adapter_;
};

class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

}  // namespace vq
