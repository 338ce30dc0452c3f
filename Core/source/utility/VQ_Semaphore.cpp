/*
 * Holds a count under mutex_, with changed_ signalled on each post.
 */
#include "utility/VQ_Semaphore.h"

#include <boost/chrono.hpp>
#include <limits>

namespace vq {

bool VQ_Semaphore::wait(int timeoutSeconds) {
    boost::unique_lock<boost::mutex> lock(mutex_);
    // A timeout of zero or less waits with no limit.
    if (timeoutSeconds > 0) {
        const auto deadline = boost::chrono::steady_clock::now() + boost::chrono::seconds(timeoutSeconds);
        if (!changed_.wait_until(lock, deadline, [this] { return count_ != 0; })) return false;
    } else {
        changed_.wait(lock, [this] { return count_ != 0; });
    }
    // wait takes the whole count, so several posts before a wait release only one waiter.
    count_ = 0;
    return true;
}

void VQ_Semaphore::post(std::uint32_t n) {
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - count_;
        // The count saturates at the 32-bit maximum instead of wrapping.
        count_ += n < room ? n : room;
    }
    changed_.notify_one();
}

}  // namespace vq
