#pragma once
// A failure tests ask for (os/WindowsTesting.h): the next N calls fail.
#include <atomic>

namespace os::detail {

class FailureCountdown {
public:
    void arm(int count) { left_.store(count < 0 ? 0 : count); }
    // True when this call is one of those that fail; each call takes one.
    bool takeOne() {
        int left = left_.load();
        while (left > 0)
            if (left_.compare_exchange_weak(left, left - 1)) return true;
        return false;
    }

private:
    std::atomic<int> left_{0};
};

}  // namespace os::detail
