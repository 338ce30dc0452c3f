#pragma once
// A list's lock held by another thread, as the user-interface thread holds it while it builds a
// page, until the object goes.
#include <functional>
#include <future>
#include <thread>

#include "os/Threads.h"

namespace traytest {

class HeldLock {
public:
    // `lock` takes the lock on the holding thread and answers 0 when it has it; `unlock` lets go.
    HeldLock(std::function<std::uint32_t()> lock, std::function<void()> unlock) {
        std::promise<std::uint32_t> taken;
        std::future<std::uint32_t> status = taken.get_future();
        holder_ = os::startThread("held-lock", [this, lock, unlock, &taken] {
            const std::uint32_t status = lock();
            taken.set_value(status);
            release_.get_future().wait();
            if (status == 0) unlock();
        });
        status_ = status.get();
    }
    ~HeldLock() {
        release_.set_value();
        holder_.join();
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    std::uint32_t status() const { return status_; }

private:
    std::promise<void> release_;
    std::thread holder_;
    std::uint32_t status_ = 0;
};

}  // namespace traytest
