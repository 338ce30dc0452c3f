#include "base/FdWait.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace os::detail {

WakeSignal::WakeSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WakeSignal::raise() {
    std::uint64_t one = 1;
    // The counter cannot overflow from a handful of raises; a failed write leaves it raised anyway.
    [[maybe_unused]] ssize_t written = ::write(fd_.get(), &one, sizeof one);
}

WaitOutcome waitForFd(int fd, short events, StopSignals stops, int milliseconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // poll ignores entries with a negative descriptor, so absent signals cost nothing.
        pollfd entries[3] = {{stops.cancel, POLLIN, 0}, {stops.abort, POLLIN, 0}, {fd, events, 0}};
        int timeout = milliseconds;
        if (milliseconds >= 0) {
            // Rounded up: a part of a millisecond left is slept, not spun away in waits of 0.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        int ready = ::poll(entries, 3, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return WaitOutcome::Aborted;
        }
        if (entries[0].revents != 0) return WaitOutcome::Cancelled;
        if (entries[1].revents != 0) return WaitOutcome::Aborted;
        if (entries[2].revents != 0) return WaitOutcome::Ready;
        if (ready == 0 && milliseconds >= 0 && Clock::now() >= deadline) return WaitOutcome::TimedOut;
    }
}

}  // namespace os::detail
