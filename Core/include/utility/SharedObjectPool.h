#pragma once
// A pool that hands out objects as shared pointers whose deleter resets an object and puts it back
// instead of deleting it, so that in steady state no object is allocated or freed. The pool may go
// while objects are out: an object that comes back after that is deleted.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "os/PlainMutex.h"

namespace vq {

// Shared by the pool and the deleter of every pooled object out, so a deleter that runs after the
// pool's destruction still finds the lock and learns that the pool is gone.
struct SharedObjectDisposer {
    os::PlainMutex mutex;  // the one lock of the pool
    bool poolGone GUARDED_BY(mutex) = false;
};

template <class T, class Reset>
class SharedObjectPool {
public:
    static constexpr std::uint32_t DEFAULT_GROWTH_STEP = 10;

    // Creates `initialCount` objects; the pool holds at most `limit`. The pool grows by a fifth of
    // the initial count (at least DEFAULT_GROWTH_STEP) when it runs dry.
    SharedObjectPool(std::uint32_t initialCount, std::uint32_t limit)
        : limit_(limit), disposer_(std::make_shared<SharedObjectDisposer>()) {
        grow(initialCount);
        if (initialCount != 0 && 2 * (initialCount / 10) > growthStep_) growthStep_ = 2 * (initialCount / 10);
    }

    virtual ~SharedObjectPool() {
        os::PlainLock guard(disposer_->mutex);
        disposer_->poolGone = true;
        // Objects out now are deleted by their deleters when they come back.
        for (auto& entry : inUse_) entry.second.release();
    }

    SharedObjectPool(const SharedObjectPool&) = delete;
    SharedObjectPool& operator=(const SharedObjectPool&) = delete;

    // An object from the pool; when the pool cannot grow within its limit, a one-off object that is
    // deleted after use. Never fails for want of pooled objects.
    std::shared_ptr<T> get() {
        os::PlainLock guard(disposer_->mutex);
        if (free_.empty()) {
            if (free_.size() + growthStep_ + inUse_.size() > limit_) return std::make_shared<T>();
            grow(growthStep_);
        }
        std::unique_ptr<T> object = std::move(free_.back());
        free_.pop_back();
        T* raw = object.get();
        inUse_.emplace(raw, std::move(object));
        return std::shared_ptr<T>(raw, Deleter{this, disposer_});
    }

    // The objects the pool holds, out or free.
    std::size_t pooledCount() const {
        os::PlainLock guard(disposer_->mutex);
        return free_.size() + inUse_.size();
    }

private:
    struct Deleter {
        SharedObjectPool* pool;
        std::shared_ptr<SharedObjectDisposer> disposer;

        void operator()(T* object) const {
            os::PlainLock guard(disposer->mutex);
            if (disposer->poolGone)
                delete object;
            else
                pool->returnObject(object);
        }
    };

    // Under the lock.
    void returnObject(T* object) {
        auto found = inUse_.find(object);
        if (found == inUse_.end()) return;
        Reset()(*object);
        free_.push_back(std::move(found->second));
        inUse_.erase(found);
    }

    void grow(std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) free_.push_back(std::make_unique<T>());
    }

    std::uint32_t growthStep_ = DEFAULT_GROWTH_STEP;
    std::uint32_t limit_;
    // Under the disposer's lock, which the deleters reach through a pointer of their own.
    std::vector<std::unique_ptr<T>> free_;                   // a stack: the last one goes out first
    std::unordered_map<T*, std::unique_ptr<T>> inUse_;
    std::shared_ptr<SharedObjectDisposer> disposer_;
};

}  // namespace vq
