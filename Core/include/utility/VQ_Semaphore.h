#pragma once
// A counting wait object with a time-out in whole seconds; the logger wakes its writing thread with
// it. A successful wait consumes every pending post at once.
#include <boost/core/noncopyable.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>

namespace vq {

class VQ_Semaphore : boost::noncopyable {
public:
    explicit VQ_Semaphore(std::uint32_t initialCount = 0) : count_(initialCount) {}
    virtual ~VQ_Semaphore() = default;

    // True when the count was or became non-zero, and then clears it; false when `timeoutSeconds`
    // passed first. A time-out of 0 or less waits without limit.
    bool wait(int timeoutSeconds);
    // Adds n to the count (it stops at its largest value) and wakes one waiting thread.
    void post(std::uint32_t n);

private:
    boost::mutex mutex_;
    boost::condition_variable changed_;
    std::uint32_t count_;  // under mutex_
};

}  // namespace vq
