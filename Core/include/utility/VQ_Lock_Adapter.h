#pragma once
// Presents a mutex through the VQ_Lock interface. The adapter owns its mutex. The read and write
// forms of a plain mutex are the mutex itself.
#include <cerrno>
#include <memory>
#include <new>

#include "utility/VQ_Lock.h"

namespace vq {

// The result of an operation on an adapter whose mutex could not be allocated.
constexpr int LOCK_WITHOUT_MUTEX = -1;

template <class LockType>
class VQ_Lock_Adapter : public VQ_Lock {
public:
    // When the mutex cannot be allocated the adapter keeps none and sets errno to ENOMEM; lock and
    // tryLock then report failure and unlock does nothing.
    VQ_Lock_Adapter() : mutex_(new (std::nothrow) LockType) {
        if (!mutex_) errno = ENOMEM;
    }
    VQ_Lock_Adapter(const VQ_Lock_Adapter&) = delete;
    VQ_Lock_Adapter& operator=(const VQ_Lock_Adapter&) = delete;

    // The mutex's storage goes with the adapter; there is nothing to destroy before.
    int destroy() override { return 0; }

    int lock() override {
        if (!mutex_) return LOCK_WITHOUT_MUTEX;
        mutex_->lock();
        return 0;
    }
    int tryLock() override { return mutex_ && mutex_->tryLock() ? 1 : 0; }
    int unlock() override {
        if (!mutex_) return LOCK_WITHOUT_MUTEX;
        mutex_->unlock();
        return 0;
    }
    int lockRead() override { return lock(); }
    int lockWrite() override { return lock(); }
    int tryLockRead() override { return tryLock(); }
    int tryLockWrite() override { return tryLock(); }
    int tryLockWriteUpgrade() override { return tryLock(); }

    bool hasMutex() const { return mutex_ != nullptr; }

private:
    std::unique_ptr<LockType> mutex_;
};

}  // namespace vq
