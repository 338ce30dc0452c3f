#pragma once
// The abstract lock interface of the core library. Results are 0 for success, except the try
// operations, which give non-zero when the lock was taken.
namespace vq {

class VQ_Lock {
public:
    virtual ~VQ_Lock() {}
    virtual int destroy() = 0;
    virtual int lock() = 0;
    virtual int tryLock() = 0;
    virtual int unlock() = 0;
    virtual int lockRead() = 0;
    virtual int lockWrite() = 0;
    virtual int tryLockRead() = 0;
    virtual int tryLockWrite() = 0;
    virtual int tryLockWriteUpgrade() = 0;
};

}  // namespace vq
