#pragma once
// The process-local mutex of the core library's lock hierarchy (a critical section on Windows):
// re-entrant, so the thread that holds it may take it again and releases it as often as it took it.
#include <mutex>

namespace vq {

class VQ_Mutex {
public:
    VQ_Mutex() = default;
    VQ_Mutex(const VQ_Mutex&) = delete;
    VQ_Mutex& operator=(const VQ_Mutex&) = delete;

    void lock() { mutex_.lock(); }
    // True when taken; false at once when another thread holds it.
    bool tryLock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

}  // namespace vq
