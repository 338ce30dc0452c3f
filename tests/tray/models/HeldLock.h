#pragma once
// A list's lock held by another thread, as the user-interface thread holds it while it builds a
// page, until the object goes.
#include <cstdint>
#include <future>
#include <thread>

#include "models/ListLock.h"
#include "os/Threads.h"

namespace traytest {

class HeldLock {
public:
    enum class Mode { Exclusive, Shared };

    // Takes `lock` in the mode on the holding thread; status() is 0 when it has it.
    HeldLock(tray::ListLock& lock, Mode mode) {
        std::promise<std::uint32_t> taken;
        std::future<std::uint32_t> status = taken.get_future();
        holder_ = os::startThread("held-lock", [this, &lock, mode, &taken] {
            if (mode == Mode::Exclusive) {
                holdUntilReleased<tray::ExclusiveHold<tray::ListLock>>(lock, taken);
            } else {
                holdUntilReleased<tray::SharedHold<tray::ListLock>>(lock, taken);
            }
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
    template <class Hold>
    void holdUntilReleased(tray::ListLock& lock, std::promise<std::uint32_t>& taken) {
        Hold hold(lock);
        taken.set_value(hold.status());
        release_.get_future().wait();
    }

    std::promise<void> release_;
    std::thread holder_;
    std::uint32_t status_ = 0;
};

}  // namespace traytest
